// One running instance per user: the first launch holds a lock file and listens on a Unix socket in the
// runtime folder; later launches hand it their arguments and end. Needs no display and no toolkit, so a
// launch knows whether it is the first before it loads them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vy::shell::instance {

// The per-user folder for sockets, locks and other files of the running program: $XDG_RUNTIME_DIR, else
// /tmp/vyagent-<uid> (created private). Nothing when neither can be used safely.
std::optional<std::filesystem::path> runtime_dir();

using SecondLaunch = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

// Claims the single-instance slot for `identifier`. Answers true when this is the first instance (later
// launches then reach `on_second` on the thread that runs the default GLib main context, through its main
// loop), false when another instance runs and has been handed this launch's arguments and working folder.
bool claim_single_instance(const std::string& identifier, SecondLaunch on_second);

}  // namespace vy::shell::instance
