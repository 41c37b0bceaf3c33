// Facts about the running program that the platform answers.
#pragma once

#include <filesystem>
#include <optional>

namespace vy::os {

// Absolute path of the running executable, when the system can tell.
std::optional<std::filesystem::path> current_exe();

}  // namespace vy::os
