#include "app/desktop_log.h"

#include <cstdio>
#include <string>

#include "app/state_dir.h"
#include "os/file_write.h"

namespace vy::app {
namespace {

// A line of the log is one record: a line break inside a message (a path, a program's output) would let it
// forge a record a reader then trusts. Control characters, and the Unicode line and paragraph separators,
// are written as escapes; everything else stays as it is.
std::string escape_controls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size(); ++i) {
    auto c = static_cast<unsigned char>(message[i]);
    std::string_view rest = message.substr(i);
    unsigned separator = rest.starts_with("\xC2\x85")       ? 0x85
                         : rest.starts_with("\xE2\x80\xA8") ? 0x2028
                         : rest.starts_with("\xE2\x80\xA9") ? 0x2029
                                                            : 0;
    if (separator) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", separator);
      out += hex;
      i += separator == 0x85 ? 1 : 2;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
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
