// Copying one file over another, the way this system does it best.
#pragma once

#include <filesystem>
#include <system_error>

namespace vy::os {

// Copies the regular file `from` to `to`, replacing a file already there. Answers the system's error.
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether a copy failed only because another program holds the file (a running node keeps its own
// program and modules open): worth trying again shortly.
bool is_file_busy_error(const std::error_code& ec);

}  // namespace vy::os
