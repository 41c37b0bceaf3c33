// Where the program finds and keeps things outside its state folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "os/env.h"

namespace vy::app {

// The workspace folder: the preference when set and not empty, else "VYAgent" under HOME (then
// USERPROFILE, then the current folder), created.
std::filesystem::path resolve_workspace_dir(const std::optional<std::string>& preference,
                                            const os::Env& env = os::system_env());

}  // namespace vy::app
