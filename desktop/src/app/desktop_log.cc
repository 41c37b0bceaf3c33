#include "app/desktop_log.h"

#include <cstdio>
#include <string>

#include "app/state_dir.h"
#include "core/utf8.h"
#include "os/file_write.h"

namespace vy::app {
namespace {

// A line of the log is one record, and some of its fields (a marker's version, browser arguments) come
// from outside: a line break inside a message would let it forge a record a reader then trusts, a C1
// control (U+009B is a terminal's CSI) could rewrite what a terminal shows, and a bidi override would turn
// the rest of a line around. Those characters, and bytes that are not UTF-8, are written as escapes;
// everything else stays as it is.
bool escaped_in_log(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string escape_controls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size();) {
    auto c = decode_utf8_at(message, i);
    char hex[16];
    if (!c.valid) {
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c.code_point));
      out += hex;
    } else if (c.code_point == '\n') {
      out += "\\n";
    } else if (c.code_point == '\r') {
      out += "\\r";
    } else if (c.code_point == '\t') {
      out += "\\t";
    } else if (escaped_in_log(c.code_point)) {
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c.code_point));
      out += hex;
    } else {
      out.append(message.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

}  // namespace

std::filesystem::path desktop_log_path(const os::Env& env) { return state_dir(env) / "logs" / "desktop.log"; }

void log_line(std::string_view message) {
  log_line(message, os::system_env(), std::chrono::system_clock::now());
}

void log_line(std::string_view message, const os::Env& env, std::chrono::system_clock::time_point now) {
  // Logging must never take the program down, whatever goes wrong in here.
  try {
    const std::string text = escape_controls(message);
    std::string echo = "[vyagent] " + text + "\n";
    // One write per line keeps lines from two threads apart on standard error. A GUI process may have no
    // standard error at all; the write then goes nowhere.
    std::fwrite(echo.data(), 1, echo.size(), stderr);
    std::fflush(stderr);

    std::filesystem::path path = desktop_log_path(env);
    (void)os::create_private_dirs(path.parent_path());  // a failure shows up at the open

    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0) seconds = 0;
    std::string line = "[" + std::to_string(seconds) + "] " + text + "\n";
    (void)os::append_to_private_file(path, line);
  } catch (...) {
  }
}

}  // namespace vy::app
