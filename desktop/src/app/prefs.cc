#include "app/prefs.h"

#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/atomic_write.h"
#include "app/state_dir.h"
#include "app/strict_json.h"

namespace vy::app {
namespace {

using nlohmann::json;
using Kind = JsonField::Kind;

// An integer literal of either sign that fits in 32 bits.
std::optional<int32_t> as_int32(const JsonField& v) {
  if (v.kind == Kind::integer && v.integer >= std::numeric_limits<int32_t>::min() &&
      v.integer <= std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(v.integer);
  if (v.kind == Kind::unsigned_integer && v.unsigned_integer <= std::numeric_limits<int32_t>::max())
    return static_cast<int32_t>(v.unsigned_integer);
  return std::nullopt;
}

// The rules of desktop.json's fields; unknown keys are skipped.
Result<void> take_prefs_field(DesktopPrefs& prefs, const std::string& key, const JsonField& v) {
  if (key == "workspace") {
    if (v.kind == Kind::null)
      prefs.workspace.reset();
    else if (v.kind == Kind::string)
      prefs.workspace = v.string;
    else
      return err("invalid type for `workspace`, expected a string or null");
  } else if (key == "keep_awake" || key == "bubble_visible") {
    if (v.kind != Kind::boolean) return err("invalid type for `" + key + "`, expected a boolean");
    (key == "keep_awake" ? prefs.keep_awake : prefs.bubble_visible) = v.boolean;
  } else if (key == "bubble_x" || key == "bubble_y") {
    auto& field = key == "bubble_x" ? prefs.bubble_x : prefs.bubble_y;
    if (v.kind == Kind::null)
      field.reset();
    else if (auto n = as_int32(v))
      field = *n;
    else
      return err("invalid value for `" + key + "`, expected a 32-bit integer or null");
  }
  return {};
}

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
  DesktopPrefs prefs;
  auto read = read_strict_json_object(text, {"keep_awake"}, [&prefs](const std::string& key, const JsonField& v) {
    return take_prefs_field(prefs, key, v);
  });
  if (!read) return err(read.error());
  return prefs;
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
