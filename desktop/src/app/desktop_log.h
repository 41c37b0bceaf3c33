// The desktop log: one line per call to standard error and to logs/desktop.log in the state folder.
// No levels, no rotation, no lock; lines written at the same moment by two threads may interleave.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "os/env.h"

namespace vy::app {

// state_dir(env)/logs/desktop.log.
std::filesystem::path desktop_log_path(const os::Env& env = os::system_env());

// Writes "[vyagent] <message>" to standard error, then appends "[<seconds since the epoch>] <message>" to
// the desktop log, creating its folder (and the file) private to the user. Control characters in the
// message are written escaped (a line break as \n, others as \u{hex}), so one call is always one line. The
// file is opened and closed for every line. Never fails: an unwritable state folder loses the file line
// only. Thread-safe.
void log_line(std::string_view message);

// The same with the environment and the time given, for tests. A time before 1970 is written as 0.
void log_line(std::string_view message, const os::Env& env, std::chrono::system_clock::time_point now);

}  // namespace vy::app
