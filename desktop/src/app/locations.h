// Where the program finds and keeps things outside its state folder: the delivered node (the sidecar), the
// default workspace, the running executable, older installations, and the web engine's arguments. Each
// answers at once, never fails, and reads the environment and the file system afresh on every call.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/env.h"
#include "os/platform.h"

namespace vy::app {

// The node program and the server script it runs.
struct Sidecar {
  std::filesystem::path node, entry;
};

// The node program's file name in a sidecar folder ("node.exe" on Windows).
inline constexpr const char* kNodeProgram = os::kWindowsPaths ? "node.exe" : "node";

// Records the shell's resource folder, under which a "sidecar" folder may lie. Only the first call in the
// life of the process counts; later calls change nothing.
void set_sidecar_resource_dir(const std::filesystem::path& dir);
// The recorded resource folder; readable from any thread without a lock once set.
std::optional<std::filesystem::path> sidecar_resource_dir();

// Both VYAGENT_NODE_BIN and VYAGENT_SERVER_ENTRY set: those, unchecked. Else the first sidecar folder whose
// node program exists (the resource folder's "sidecar", the executable folder's "sidecar", then
// "Resources/sidecar" beside the executable folder) with its dist/server/index.js. Else each variable when
// set, the bare node program name and the development server script otherwise.
Sidecar resolve_sidecar(const os::Env& env = os::system_env());
// The same with the resource folder and the executable's path given (tests).
Sidecar resolve_sidecar_from(const os::Env& env, const std::optional<std::filesystem::path>& resource_dir,
                             const std::optional<std::filesystem::path>& exe_path);

// The server script of the local node's package beside this one in the source tree, fixed at build time.
std::filesystem::path development_server_entry();

// The workspace folder: the preference when set and not empty, else "VYAgent" under HOME (then
// USERPROFILE, then the current folder), created.
std::filesystem::path resolve_workspace_dir(const std::optional<std::string>& preference,
                                            const os::Env& env = os::system_env());

// The folder of the running executable; nothing when its path cannot be determined.
std::optional<std::filesystem::path> current_exe_dir();
// The running executable's path as text (bytes that are not UTF-8 become U+FFFD); "" when unknown.
std::string current_exe_path();

// Folders of older installations: LOCALAPPDATA/VYAgent when it exists and is not the executable's folder.
std::vector<std::filesystem::path> find_legacy_installs(const os::Env& env = os::system_env());
// The same with the executable's folder given (tests).
std::vector<std::filesystem::path> find_legacy_installs_from(const os::Env& env,
                                                             const std::optional<std::filesystem::path>& exe_dir);

// The default arguments for the web engine of both windows.
inline constexpr const char* kDefaultBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --noerrdialogs "
    "--autoplay-policy=no-user-gesture-required --ignore-gpu-blocklist --enable-gpu-rasterization";

// The web engine's arguments: VYAGENT_WEBVIEW2_ARGS trimmed, replacing the defaults whole; nothing when it
// is empty or "off" in any case; the defaults when it is unset.
std::optional<std::string> webview2_browser_args(const os::Env& env = os::system_env());

}  // namespace vy::app
