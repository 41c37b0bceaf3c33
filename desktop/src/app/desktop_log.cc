#include "app/desktop_log.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "app/state_dir.h"

namespace vy::app {

std::filesystem::path desktop_log_path(const os::Env& env) { return state_dir(env) / "logs" / "desktop.log"; }

void log_line(std::string_view message) {
  log_line(message, os::system_env(), std::chrono::system_clock::now());
}

void log_line(std::string_view message, const os::Env& env, std::chrono::system_clock::time_point now) {
  // Logging must never take the program down, whatever goes wrong in here.
  try {
    std::string echo = "[vyagent] " + std::string(message) + "\n";
    // One write per line keeps lines from two threads apart on standard error. A GUI process may have no
    // standard error at all; the write then goes nowhere.
    std::fwrite(echo.data(), 1, echo.size(), stderr);
    std::fflush(stderr);

    std::filesystem::path path = desktop_log_path(env);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);  // a failure shows up at the open

    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (seconds < 0) seconds = 0;
    std::string line = "[" + std::to_string(seconds) + "] " + std::string(message) + "\n";

    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (...) {
  }
}

}  // namespace vy::app
