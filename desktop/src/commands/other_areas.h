// What the command table calls in other areas (bubble, updater, node supervisor, start-up helpers), as one
// set of functions. `other_areas()` wires the real ones; tests and the fuzz target hand in their own, so
// that a call can be checked to reach its body without moving windows, starting nodes or going online.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/keep_awake.h"
#include "app/states.h"
#include "commands/records.h"
#include "shell/shell.h"

namespace vy::commands {

struct OtherAreas {
  // The bubble (main thread).
  std::function<Result<bool>(shell::App&)> bubble_drag;
  std::function<Result<void>(shell::App&, const std::string& layout)> bubble_set_layout;
  std::function<Result<bool>(shell::App&, const std::string& window_label)> start_window_drag;

  // The updater (run-time workers; they block).
  std::function<Result<shell::Json>(shell::App&)> check_for_update;
  std::function<Result<shell::Json>(shell::App&, app::PendingUpdateState&)> download_update;
  std::function<Result<shell::Json>(shell::App&, app::PendingUpdateState&)> install_update;
  // The marker of an update that did not take effect in the running version (may remove a stale marker).
  std::function<std::optional<PendingUpdateMarker>(const std::string& running_version)> check_pending_update;

  // The local node (run-time workers; they block).
  // `stop` is the run time's: set when the program quits.
  std::function<Result<NodeServiceInfo>(app::NodeProcessState&, std::stop_token stop)> reset_node_data;
  // The node the pages should use; when none could be started and `start` is true, one more start.
  std::function<Result<NodeServiceInfo>(app::NodeProcessState&, bool start, std::stop_token stop)> get_local_node;
  std::function<void(const std::string& workspace, std::stop_token stop)> apply_workspace_to_service;
  // The installed node service's data folder, else the default node home, as text.
  std::function<std::string()> node_data_dir;

  // Start-up helpers.
  std::function<app::KeepAwakeWorker()> start_keep_awake;
  std::function<void(shell::App&)> show_main_window;
  std::function<std::string()> current_exe_path;
  std::function<std::vector<std::string>()> find_legacy_installs;
};

// The real bodies. Lives as long as the process.
const OtherAreas& other_areas();

}  // namespace vy::commands
