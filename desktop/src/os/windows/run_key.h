// Starting a program when the user logs in: a value under the user's Run key
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run), named after the program and holding
// the command line to start. Only the user's own hive is touched, so no elevation is needed.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace vy::os::windows {

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Writes (or replaces) the entry `name` with `command_line`.
Result<void> set_run_at_login(const std::string& name, const std::string& command_line);
// Removes the entry; succeeds when there was none.
Result<void> remove_run_at_login(const std::string& name);
// The entry's command line, nothing when there is no entry, or the system's error when the key cannot be
// read.
Result<std::optional<std::string>> run_at_login_command(const std::string& name);

}  // namespace vy::os::windows
