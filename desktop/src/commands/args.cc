/*
 * Looks up one key in a call's JSON arguments, checks the value's JSON type and hands back a copy
 * or a ready error text. The required readers share one path: find_key, then missing if nothing is
 * there, then wrong_type if the type differs, with both errors wrapped by invalid_args_text. No
 * state is kept and nothing is converted, so the string "true" is not accepted as a boolean.
 */
#include "commands/args.h"

#include "app/quote.h"

namespace vy::commands {
namespace {

using shell::Json;

// What the reader says it found, as in "invalid type: string \"x\"".
std::string describe_found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    // Kept apart from the signed case because a value above the int64 maximum would come out
    // negative there: 18446744073709551615 would read as -1.
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      // The reader shows strings in their debug form: quoted, with escapes.
      return "string " + app::quote_literal(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "byte array";
  }
}

// The pointer refers into args, so it is good only while args lives unchanged. A key that holds
// null is still found: {"enabled": null} fails in read_bool as a wrong type, not as a missing key.
const Json* find_key(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// For set_autostart without its key: invalid args `enabled` for command `set_autostart`: command
// set_autostart missing required key enabled.
Error missing(std::string_view command, std::string_view key) {
  return err(invalid_args_text(command, key, missing_key_reason(command, key)));
}

Error wrong_type(std::string_view command, std::string_view key, const Json& found, std::string_view expected) {
  return err(invalid_args_text(command, key, invalid_type_reason(found, expected)));
}

}  // namespace

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_type_reason(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_found(found) + ", expected " + std::string(expected);
}

std::string not_managed_text(std::string_view field, std::string_view command) {
  return "state not managed for field `" + std::string(field) + "` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

Result<bool> read_bool(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_key(args, key);
  if (!v) return missing(command, key);
  if (!v->is_boolean()) return wrong_type(command, key, *v, "a boolean");
  return v->get<bool>();
}

Result<std::string> read_string(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_key(args, key);
  if (!v) return missing(command, key);
  if (!v->is_string()) return wrong_type(command, key, *v, "a string");
  return v->get<std::string>();
}

// An empty array gives an empty list. ["a", 5] fails under the list's key but with the item's
// type: integer `5`, expected a string.
Result<std::vector<std::string>> read_string_list(const Json& args, std::string_view command, std::string_view key) {
  const Json* v = find_key(args, key);
  if (!v) return missing(command, key);
  if (!v->is_array()) return wrong_type(command, key, *v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& item : *v) {
    // The first element of another type fails the whole list.
    if (!item.is_string()) return wrong_type(command, key, item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Has no error path: checking the value's type is left to the caller. The result is a copy, so it
// may outlive args.
std::optional<Json> read_optional_json(const Json& args, std::string_view key) {
  const Json* v = find_key(args, key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

}  // namespace vy::commands
