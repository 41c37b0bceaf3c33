#include "app/prefs.h"

#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "app/atomic_write.h"
#include "app/state_dir.h"

namespace vy::app {
namespace {

using nlohmann::json;

// Reads the events of nlohmann's SAX parser. The DOM parser cannot be used: it keeps the last of two equal
// keys silently, and a key given twice must make the file invalid.
class PrefsReader {
 public:
  bool null() { return value(Kind::null); }
  bool boolean(bool v) {
    bool_value_ = v;
    return value(Kind::boolean);
  }
  bool number_integer(json::number_integer_t v) {
    int_value_ = v;
    return value(Kind::integer);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    // Beyond int64 is beyond int32 too; keep a value that fails the range check.
    int_value_ = v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : static_cast<int64_t>(v);
    return value(Kind::integer);
  }
  // Also numbers with a decimal point or an exponent ("12.0", "1e1") and integers too large for 64 bits.
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::other); }
  bool string(json::string_t& v) {
    string_value_ = std::move(v);
    return value(Kind::string);
  }
  bool binary(json::binary_t&) { return value(Kind::other); }

  bool start_object(std::size_t) {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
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
    if (depth_ != 1) return true;  // inside the value of a skipped key
    if (!seen_.insert(name).second) return fail("duplicate field `" + name + "`");
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail(e.what());
  }

  Result<DesktopPrefs> finish(bool parsed) const {
    if (!parsed) return err(error_.empty() ? "invalid JSON" : error_);
    if (!seen_.count("keep_awake")) return err("missing field `keep_awake`");
    return prefs_;
  }

 private:
  enum class Kind { null, boolean, integer, string, other };

  // One value: the top-level one, one of the object's values, or something nested inside a skipped value.
  bool value(Kind kind) {
    if (depth_ == 0) return fail("expected a JSON object");
    if (depth_ > 1) return true;
    if (key_ == "workspace") {
      if (kind == Kind::null)
        prefs_.workspace.reset();
      else if (kind == Kind::string)
        prefs_.workspace = string_value_;
      else
        return fail("invalid type for `workspace`, expected a string or null");
    } else if (key_ == "keep_awake" || key_ == "bubble_visible") {
      if (kind != Kind::boolean) return fail("invalid type for `" + key_ + "`, expected a boolean");
      (key_ == "keep_awake" ? prefs_.keep_awake : prefs_.bubble_visible) = bool_value_;
    } else if (key_ == "bubble_x" || key_ == "bubble_y") {
      auto& field = key_ == "bubble_x" ? prefs_.bubble_x : prefs_.bubble_y;
      if (kind == Kind::null) {
        field.reset();
      } else if (kind == Kind::integer && int_value_ >= std::numeric_limits<int32_t>::min() &&
                 int_value_ <= std::numeric_limits<int32_t>::max()) {
        field = static_cast<int32_t>(int_value_);
      } else {
        return fail("invalid value for `" + key_ + "`, expected a 32-bit integer or null");
      }
    }
    return true;
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  int depth_ = 0;
  std::string key_;
  std::set<std::string> seen_;
  bool bool_value_ = false;
  int64_t int_value_ = 0;
  std::string string_value_;
  std::string error_;
  DesktopPrefs prefs_;
};

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, in.gcount());
  if (in.bad()) return std::nullopt;  // e.g. the path is a folder
  return text;
}

std::filesystem::path prefs_path(const os::Env& env) { return state_dir(env) / "desktop.json"; }

std::mutex& prefs_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

Result<DesktopPrefs> parse_desktop_prefs(std::string_view text) {
  // nlohmann skips a leading byte order mark and stops reading at a NUL byte as if the text ended there;
  // neither belongs in the file (a raw NUL is not valid anywhere in JSON).
  if (text.starts_with("\xEF\xBB\xBF")) return err("expected a JSON object");
  if (text.find('\0') != std::string_view::npos) return err("unexpected NUL byte");
  PrefsReader reader;
  // Strict: only white space (space, tab, LF, CR) may follow the object.
  bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true,
                                /*ignore_comments=*/false);
  return reader.finish(parsed);
}

std::string format_desktop_prefs(const DesktopPrefs& prefs) {
  auto optional_value = [](const auto& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json record;
  record["workspace"] = optional_value(prefs.workspace);
  record["keep_awake"] = prefs.keep_awake;
  record["bubble_visible"] = prefs.bubble_visible;
  record["bubble_x"] = optional_value(prefs.bubble_x);
  record["bubble_y"] = optional_value(prefs.bubble_y);
  // A workspace path that is not UTF-8 cannot be JSON text; its bad bytes become U+FFFD instead of
  // throwing.
  return record.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

DesktopPrefs load_desktop_prefs(const os::Env& env) {
  auto text = read_whole_file(prefs_path(env));
  if (!text || !os::is_valid_utf8(*text)) return {};
  return parse_desktop_prefs(*text).value_or(DesktopPrefs{});
}

void save_desktop_prefs(const DesktopPrefs& prefs, const os::Env& env) {
  try {
    (void)write_file_atomically(prefs_path(env), format_desktop_prefs(prefs));
  } catch (...) {
    // Saving is best effort: not even running out of memory may reach the caller.
  }
}

void update_desktop_prefs(const std::function<void(DesktopPrefs&)>& change, const os::Env& env) {
  std::lock_guard lock(prefs_mutex());
  DesktopPrefs prefs = load_desktop_prefs(env);
  change(prefs);
  save_desktop_prefs(prefs, env);
}

}  // namespace vy::app
