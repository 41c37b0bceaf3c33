#include "app/prefs.h"

#include <chrono>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/atomic_write.h"
#include "app/desktop_log.h"
#include "app/quote.h"
#include "app/state_dir.h"
#include "app/strict_json.h"
#include "core/utf8.h"
#include "os/file_read.h"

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

// desktop.json is a few hundred bytes; anything near this is not ours to read.
constexpr std::size_t kPrefsMaxBytes = 1 << 20;

std::filesystem::path prefs_path(const os::Env& env) { return state_dir(env) / "desktop.json"; }

// Guards the file and the copy kept in memory.
std::mutex& prefs_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The preferences as last read or written, for the one file they came from (tests point the state folder
// elsewhere for each case; the program has one).
struct LoadedPrefs {
  std::filesystem::path path;
  DesktopPrefs prefs;
};
std::optional<LoadedPrefs>& loaded_prefs() {
  static std::optional<LoadedPrefs> loaded;
  return loaded;
}

// A file that cannot be used is moved aside, not overwritten by the next save: the user's choices in it
// can still be recovered by hand.
void keep_broken_file_aside(const std::filesystem::path& path, const std::string& why, const os::Env& env) {
  auto now = std::chrono::system_clock::now();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::filesystem::path aside = path;
  aside += ".broken-" + std::to_string(seconds < 0 ? 0 : seconds);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec)
    log_line("desktop.json is unusable (" + why + ") and could not be kept aside: " + ec.message() +
                 " — using the default preferences",
             env, now);
  else
    log_line("desktop.json is unusable (" + why + ") — kept aside as " + quote_literal(path_text(aside)) +
                 "; using the default preferences",
             env, now);
}

// Reads desktop.json without following a link or blocking on a FIFO; a file that is there but cannot be
// used is kept aside and logged. Callers hold the preferences lock.
DesktopPrefs read_prefs_file(const std::filesystem::path& path, const os::Env& env) {
  os::ReadRefusal refusal;
  auto text = os::read_regular_file(path, kPrefsMaxBytes, &refusal);
  if (!text) {
    if (refusal.kind != os::ReadRefusal::Kind::missing) keep_broken_file_aside(path, text.error(), env);
    return {};
  }
  if (!os::is_valid_utf8(*text)) {
    keep_broken_file_aside(path, "not UTF-8 text", env);
    return {};
  }
  auto parsed = parse_desktop_prefs(*text);
  if (!parsed) {
    keep_broken_file_aside(path, parsed.error(), env);
    return {};
  }
  return std::move(parsed).value();
}

DesktopPrefs load_locked(const os::Env& env) {
  auto path = prefs_path(env);
  auto& loaded = loaded_prefs();
  if (!loaded || loaded->path != path) loaded = LoadedPrefs{path, read_prefs_file(path, env)};
  return loaded->prefs;
}

void save_locked(const DesktopPrefs& prefs, const os::Env& env) {
  auto path = prefs_path(env);
  if (!write_file_atomically(path, format_desktop_prefs(prefs))) return;
  loaded_prefs() = LoadedPrefs{path, prefs};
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
  try {
    std::lock_guard lock(prefs_mutex());
    return load_locked(env);
  } catch (...) {
    return {};
  }
}

void save_desktop_prefs(const DesktopPrefs& prefs, const os::Env& env) {
  try {
    std::lock_guard lock(prefs_mutex());
    save_locked(prefs, env);
  } catch (...) {
    // Saving is best effort: not even running out of memory may reach the caller.
  }
}

void update_desktop_prefs(const std::function<void(DesktopPrefs&)>& change, const os::Env& env) {
  std::lock_guard lock(prefs_mutex());
  DesktopPrefs prefs = load_locked(env);
  change(prefs);
  try {
    save_locked(prefs, env);
  } catch (...) {
  }
}

}  // namespace vy::app
