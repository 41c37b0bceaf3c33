// The folder where the program keeps its own files: preferences, the desktop log, the node child's log,
// the pending-update marker and downloaded update packages.
#pragma once

#include <filesystem>

#include "os/env.h"

namespace vy::app {

// VYAGENT_STATE_DIR used unchanged (an empty value means the current folder and gives the empty path, so
// that state_dir() / "desktop.json" is the relative "desktop.json"); else APPDATA/vyagent-desktop; else
// (HOME or ".")/.config/vyagent-desktop. Only computes the path: whoever writes there creates the folders.
// Reads the environment on every call; thread-safe.
std::filesystem::path state_dir(const os::Env& env = os::system_env());

}  // namespace vy::app
