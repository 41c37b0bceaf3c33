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

// The web engine's storage (local storage, cookies, caches) under the state folder: it holds the Hub
// sign-in.
std::filesystem::path web_storage_dir(const os::Env& env = os::system_env());

// Takes the others' access off the state folder and off the web engine's storage below it (folders 0700,
// files 0600), whatever an earlier version or the engine left. Creates neither; never fails (a folder that
// cannot be changed stays as it is).
void make_state_private(const os::Env& env = os::system_env());

}  // namespace vy::app
