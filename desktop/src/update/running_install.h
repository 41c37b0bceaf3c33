// Where the running program is installed, as the update install and the pending-update check report it:
// the install-location answers gathered once, so that tests can give their own.
#pragma once

#include "core/utf8.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/env.h"

namespace vy::update {

struct RunningInstall {
  std::string exe_path;                         // the executable's path as text; "" when unknown
  std::optional<std::filesystem::path> exe_dir;  // its folder
  // Older installation folders (LOCALAPPDATA/VYAgent when it exists and is not the running folder),
  // which old shortcuts and start-at-login entries may still point to.
  std::vector<std::filesystem::path> legacy_installs;
};

RunningInstall running_install(const os::Env& env = os::system_env());

// The folder in its debugging form: Some("<path>") with the path quoted and escaped (a backslash
// doubled), or None.
std::string debug_form(const std::optional<std::filesystem::path>& folder);

using vy::path_text;

}  // namespace vy::update
