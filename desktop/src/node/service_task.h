// The node service: the per-user scheduled task VYAgentNode, driven through the Windows tools schtasks,
// powershell and taskkill. Where those tools do not exist (any system but Windows) every call here fails
// the way a missing program does, and the supervisor falls back to running the node as its own child.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "node/deps.h"
#include "node/node_files.h"

namespace vy::node {

// Runs a program hidden, output discarded: true when it started and exited with 0.
bool run_quiet(const Deps& deps, const std::vector<std::string>& argv);

// The installed service: nothing on a system without a task scheduler or when `schtasks /Query /TN
// VYAgentNode` fails, else the settings of the node home's service.json over the defaults.
std::optional<NodeServiceState> query_node_service(const Deps& deps);
// The same on the real system (debug_info uses it for the data folder).
std::optional<NodeServiceState> query_node_service();

// The task's action: wscript.exe running the runtime copy's vyagent.vbs with the node's arguments.
Result<std::string> node_task_action(const NodeServiceState& state);
// PowerShell that prints the ids of the node processes started from `runtime_node`.
Result<std::string> runtime_node_query_script(const std::filesystem::path& runtime_node);

// schtasks /Create (replacing a task of the same name) with node_task_action.
Result<void> create_node_task(const Deps& deps, const NodeServiceState& state);
// schtasks /Run.
Result<void> run_node_task(const Deps& deps);
// Ends the task and every node process started from the data folder's runtime copy, trying for up to
// the stop deadline.
Result<void> stop_task_and_runtime_nodes(const Deps& deps, const std::filesystem::path& data_dir);

Result<void> restart_node_service(const Deps& deps, const NodeServiceState& state);
Result<void> stop_node_service(const Deps& deps, const NodeServiceState& state);

}  // namespace vy::node
