// The local node's operations that the commands and the start-up need, in the form they call them.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "app/states.h"
#include "commands/records.h"
#include "core/result.h"
#include "node/deps.h"
#include "node/supervisor.h"

namespace vy::commands {

// Starts or adopts the local node for the start-up; its waits for the node end early once `stop` is
// requested (a termination signal while the program starts).
node::NodeConnection node_start(const std::string& workspace, std::stop_token stop);

// reset_node_data: wipes the node's data, starts it again and answers its new address and keys. Its waits
// for the node end early once `stop` is requested (the program quits).
Result<NodeServiceInfo> node_reset_data(app::NodeProcessState& server, std::stop_token stop);
// The same with the given deps; the node it answers becomes the one the pages are given from their next load.
Result<NodeServiceInfo> reset_node_data_with(const node::Deps& deps, app::NodeProcessState& server);
// get_local_node: the node the pages were given, unless none could be started; then, when `start` is true,
// one more start through `start_node` (never two at once), whose node becomes the one the pages use.
// Answers the start's reason when there is still no node.
Result<NodeServiceInfo> local_node_or_start(app::NodeProcessState& server, bool start,
                                            const std::function<node::NodeConnection()>& start_node);
Result<NodeServiceInfo> node_get_local(app::NodeProcessState& server, bool start, std::stop_token stop);
// Hands a newly chosen workspace folder to the installed node service; never fails. Its wait for the
// restarted node ends early once `stop` is requested.
void node_apply_workspace(const std::string& workspace, std::stop_token stop);
// The installed node service's data folder, else the default node home, as text.
std::string node_data_dir_text();

}  // namespace vy::commands
