/*
 * Runs the text through nlohmann's SAX parser with a handler that tracks nesting depth and passes
 * each value at depth 1 to the caller's rule. A handler method that returns false stops the parse,
 * leaving its message in the reader. The reader's last step then turns that message, or a required
 * key never seen, into the result.
 */
#include "app/strict_json.h"

#include <nlohmann/json.hpp>
#include <set>

namespace vy::app {
namespace {

using nlohmann::json;
using Kind = JsonField::Kind;

// nlohmann's SAX events, turned into one call of the field rule for each top-level field.
class StrictObjectReader {
 public:
  explicit StrictObjectReader(const JsonFieldRule& on_field) : on_field_(on_field) {}

  bool null() { return value(Kind::null); }
  bool boolean(bool v) {
    field_.boolean = v;
    return value(Kind::boolean);
  }
  bool number_integer(json::number_integer_t v) {
    field_.integer = v;
    return value(Kind::integer);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    field_.unsigned_integer = v;
    return value(Kind::unsigned_integer);
  }
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::other); }
  bool string(json::string_t& v) {
    field_.string = std::move(v);
    return value(Kind::string);
  }
  bool binary(json::binary_t&) { return value(Kind::other); }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    // Reported while the depth is still that of the enclosing container, so the rule sees a nested
    // object once, as `other`. In {"a":[1,{"b":2}]} the rule is called for "a" alone: the array
    // raises the depth to 2, where 1, the inner object and its 2 are passed over.
    if (!value(Kind::other)) return false;
    ++depth_;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (!value(Kind::other)) return false;
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }

  bool key(json::string_t& name) {
    if (depth_ != 1) return true;  // inside the value of a field
    // Only top-level names are recorded, so a name may recur inside a nested object. The set takes
    // a copy, which leaves `name` intact for the message and the move below.
    if (!seen_.insert(name).second) return fail("duplicate field `" + name + "`");
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) { return fail(e.what()); }

  Result<void> finish(bool parsed, std::initializer_list<std::string_view> required) const {
    if (!parsed) return err(error_.empty() ? "invalid JSON" : error_);
    for (std::string_view k : required)
      if (!seen_.count(std::string(k))) return err("missing field `" + std::string(k) + "`");
    return {};
  }

 private:
  // One value: the top-level one, one of the object's values, or something nested inside one of those.
  bool value(Kind kind) {
    if (depth_ == 0) return fail("expected a JSON object");
    if (depth_ > 1) return true;
    // `field_` is reused for every value, so only the member that `kind` names is current; the
    // others may hold leftovers from earlier values.
    field_.kind = kind;
    auto taken = on_field_(key_, field_);
    return taken ? true : fail(taken.error());
  }

  bool fail(std::string message) {
    // The first message wins, so a later failure cannot hide the cause.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  const JsonFieldRule& on_field_;
  int depth_ = 0;
  std::string key_;
  std::set<std::string> seen_;
  JsonField field_;
  std::string error_;
};

}  // namespace

Result<void> read_strict_json_object(std::string_view text, std::initializer_list<std::string_view> required,
                                     const JsonFieldRule& on_field) {
  StrictObjectReader reader(on_field);
  bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true,
                                /*ignore_comments=*/false);
  return reader.finish(parsed, required);
}

}  // namespace vy::app
