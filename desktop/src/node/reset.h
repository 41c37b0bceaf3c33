// Two later interventions on the running node: wiping its data (keeping the runtime copy) and restarting
// it, and giving the task's node a new workspace folder.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/states.h"
#include "core/result.h"
#include "node/connection.h"
#include "node/deps.h"
#include "node/node_files.h"

namespace vy::node {

// The reset_node_data command body: ends the node child held in `server` (if this program runs one),
// empties the node's data folder but for "runtime", starts the node again with `workspace` and answers the
// NodeServiceInfo record {"http", "adminKey", "tenantKey"}; or the error text when the node did not come
// back healthy with an admin key. Blocks its (worker) thread for up to the stop deadline plus the start
// probes, and holds `server.start_mu` meanwhile, as a start does. Once `deps.stop` is requested (the program quits) it
// ends the child it started instead of keeping it, and answers "程序正在退出".
Result<nlohmann::json> reset_node_data(const Deps& deps, app::NodeProcessState& server, const std::string& workspace);

// Empties the data folder (but for "runtime") and starts the node again. Never fails.
NodeConnection reset_node_data_core(const Deps& deps, const std::string& workspace);

// A connection to the service's port with no keys and `error`.
NodeConnection node_failure_result(const NodeServiceState& state, std::string error);

// Why `data_dir` must not be emptied (nothing when it may be): a folder that is not clearly the node's
// own, such as a root, the user's home, or one holding the workspace, the state folder or this program.
std::optional<std::string> unsafe_to_empty(const os::Env& env, const std::filesystem::path& data_dir,
                                           const std::string& workspace);

// After the user picked a new workspace: rewrites the task's wrappers with it and restarts the task's
// node, waiting briefly for it. Does nothing when no task is installed (a child keeps its workspace until
// its next start). Never fails; problems are logged.
void apply_workspace_to_service(const std::string& workspace);
void apply_workspace_to_service(const Deps& deps, const std::string& workspace);

}  // namespace vy::node
