/*
 * Remembers in a small JSON file in the state folder which version an update should bring, and
 * later judges whether it arrived. write_pending_update records the version, the executable and
 * the time; check_pending_update compares that record with the running version, then either
 * removes it or hands it back as a failed update. Problems with writing the marker are logged and
 * not returned to the caller.
 */
#include "update/pending_marker.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "app/atomic_write.h"
#include "app/desktop_log.h"
#include "app/state_dir.h"
#include "app/strict_json.h"
#include "app/version.h"
#include "os/env.h"
#include "os/file_read.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

fs::path marker_path() { return app::state_dir() / "pending-update.json"; }

// The rules of the marker's fields; unknown keys are skipped.
Result<void> take_marker_field(PendingUpdateMarker& marker, const std::string& key, const app::JsonField& v) {
  using Kind = app::JsonField::Kind;
  if (key == "version" || key == "exe") {
    if (v.kind != Kind::string) return err("invalid type for `" + key + "`, expected a string");
    (key == "version" ? marker.version : marker.exe) = v.string;
  } else if (key == "at") {
    // Milliseconds since 1970 as stored by write_pending_update, which clamps negative times so
    // that its own markers pass this check.
    if (v.kind != Kind::unsigned_integer) return err("invalid value for `at`, expected a non-negative integer");
    marker.at = v.unsigned_integer;
  }
  return {};
}

// A marker is a few hundred bytes; anything much larger is not one.
constexpr std::size_t kMaxMarkerBytes = 64 * 1024;

}  // namespace

Result<std::string> format_pending_marker(const PendingUpdateMarker& marker) {
  // dump throws on text that is not valid UTF-8, which a path in `exe` may contain; the catch
  // turns that into an error the caller can log.
  try {
    nlohmann::ordered_json doc = {{"version", marker.version}, {"exe", marker.exe}, {"at", marker.at}};
    return doc.dump(2);
  } catch (const std::exception& e) {
    return err(e.what());
  }
}

// The marker is filled field by field but returned only after the whole text was accepted, so a
// caller does not see a half-read one.
Result<PendingUpdateMarker> parse_pending_marker(std::string_view text) {
  PendingUpdateMarker marker;
  try {
    auto read = app::read_strict_json_object(text, {"version", "exe", "at"},
                                             [&marker](const std::string& key, const app::JsonField& v) {
                                               return take_marker_field(marker, key, v);
                                             });
    if (!read) return err(read.error());
  } catch (const std::exception& e) {
    return err(e.what());
  }
  return marker;
}

void write_pending_update(const std::string& version) {
  write_pending_update(version, running_install(), std::chrono::system_clock::now());
}

void write_pending_update(const std::string& version, const RunningInstall& install,
                          std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 gives a negative count. Cast directly, -1 would become
  // 18446744073709551615; it is stored as 0 instead.
  PendingUpdateMarker marker{version, install.exe_path, ms < 0 ? 0 : static_cast<std::uint64_t>(ms)};
  auto text = format_pending_marker(marker);
  if (!text) {
    app::log_line("update marker encode failed: " + text.error());
    return;
  }
  // write_file_atomically creates the state folder first.
  auto written = app::write_file_atomically(marker_path(), *text);
  if (!written) app::log_line("update marker write failed: " + written.error());
}

void remove_pending_update() {
  std::error_code ec;
  // The error_code form does not throw, and a file that is already gone is no error. If removal
  // fails, the marker stays and is judged again at the next check.
  fs::remove(marker_path(), ec);
}

std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version) {
  return check_pending_update(running_version, running_install());
}

std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version,
                                                        const RunningInstall& install) {
  // Read without following a link or blocking on a FIFO planted under the marker's name.
  auto text = os::read_regular_file(marker_path(), kMaxMarkerBytes);
  // An unreadable or malformed marker gives the same answer as none at all, and the file is left
  // where it is.
  if (!text || !os::is_valid_utf8(*text)) return std::nullopt;
  auto marker = parse_pending_marker(*text);
  if (!marker) return std::nullopt;

  auto running = app::parse_version(running_version);
  auto expected = app::parse_version(marker->version);
  // With a marker for 0.3.26, running 0.3.25 means the update did not take; 0.3.26 or 0.3.27 goes
  // on to the removal below. The comparison needs both versions to parse.
  if (running && expected && *running < *expected) {
    app::log_line("update NOT applied: expected " + marker->version + ", still " + running_version +
                  " (marker_exe=" + marker->exe + ", current_exe=" + install.exe_path +
                  ", install_dir=" + debug_form(install.exe_dir) + ")");
    for (const auto& dir : install.legacy_installs)
      app::log_line("legacy install detected: " + path_text(dir) + "（旧快捷方式/旧登录自启可能仍指向它）");
    // The marker file is kept on this path, so the next check reports the same update again until
    // a new enough version runs or the marker is removed.
    return std::move(marker).value();
  }
  remove_pending_update();
  app::log_line("update applied: " + marker->version + " -> " + running_version);
  return std::nullopt;
}

}  // namespace vy::update
