#include "update/pending_marker.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>

#include "app/atomic_write.h"
#include "app/desktop_log.h"
#include "app/state_dir.h"
#include "app/version.h"
#include "os/env.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

using nlohmann::json;

fs::path marker_path() { return app::state_dir() / "pending-update.json"; }

// nlohmann's SAX events: the DOM parser would keep the last of two equal keys, and a repeated key must
// make the marker unreadable.
class MarkerReader {
 public:
  bool null() { return value(Kind::other); }
  bool boolean(bool) { return value(Kind::other); }
  bool number_integer(json::number_integer_t v) {
    // Only negative values arrive here; non-negative ones come as unsigned.
    (void)v;
    return value(Kind::other);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    unsigned_ = v;
    return value(Kind::unsigned_integer);
  }
  // Fractions, exponents, and integers beyond 64 bits.
  bool number_float(json::number_float_t, const json::string_t&) { return value(Kind::other); }
  bool string(json::string_t& v) {
    string_ = std::move(v);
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
    if (depth_ != 1) return true;
    if (!seen_.insert(name).second) return fail("duplicate field `" + name + "`");
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) { return fail(e.what()); }

  Result<PendingUpdateMarker> finish(bool parsed) const {
    if (!parsed) return err(error_.empty() ? "invalid JSON" : error_);
    for (const char* k : {"version", "exe", "at"})
      if (!seen_.count(k)) return err(std::string("missing field `") + k + "`");
    return marker_;
  }

 private:
  enum class Kind { string, unsigned_integer, other };

  bool value(Kind kind) {
    if (depth_ == 0) return fail("expected a JSON object");
    if (depth_ > 1) return true;
    if (key_ == "version" || key_ == "exe") {
      if (kind != Kind::string) return fail("invalid type for `" + key_ + "`, expected a string");
      (key_ == "version" ? marker_.version : marker_.exe) = string_;
    } else if (key_ == "at") {
      if (kind != Kind::unsigned_integer) return fail("invalid value for `at`, expected a non-negative integer");
      marker_.at = unsigned_;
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
  std::string string_;
  std::uint64_t unsigned_ = 0;
  PendingUpdateMarker marker_;
  std::string error_;
};

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

}  // namespace

Result<std::string> format_pending_marker(const PendingUpdateMarker& marker) {
  try {
    nlohmann::ordered_json doc = {{"version", marker.version}, {"exe", marker.exe}, {"at", marker.at}};
    return doc.dump(2);
  } catch (const std::exception& e) {
    return err(e.what());
  }
}

Result<PendingUpdateMarker> parse_pending_marker(std::string_view text) {
  MarkerReader reader;
  bool parsed = false;
  try {
    parsed = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  return reader.finish(parsed);
}

void write_pending_update(const std::string& version) {
  write_pending_update(version, running_install(), std::chrono::system_clock::now());
}

void write_pending_update(const std::string& version, const RunningInstall& install,
                          std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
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
  fs::remove(marker_path(), ec);
}

std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version) {
  return check_pending_update(running_version, running_install());
}

std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version,
                                                        const RunningInstall& install) {
  auto text = read_text(marker_path());
  if (!text || !os::is_valid_utf8(*text)) return std::nullopt;
  auto marker = parse_pending_marker(*text);
  if (!marker) return std::nullopt;

  auto running = app::parse_version(running_version);
  auto expected = app::parse_version(marker->version);
  if (running && expected && *running < *expected) {
    app::log_line("update NOT applied: expected " + marker->version + ", still " + running_version +
                  " (marker_exe=" + marker->exe + ", current_exe=" + install.exe_path +
                  ", install_dir=" + debug_form(install.exe_dir) + ")");
    for (const auto& dir : install.legacy_installs)
      app::log_line("legacy install detected: " + path_text(dir) + "（旧快捷方式/旧登录自启可能仍指向它）");
    return std::move(marker).value();
  }
  remove_pending_update();
  app::log_line("update applied: " + marker->version + " -> " + running_version);
  return std::nullopt;
}

}  // namespace vy::update
