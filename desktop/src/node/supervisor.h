// The local node supervisor as start-up and the commands use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "node/connection.h"
#include "node/deps.h"
#include "node/node_files.h"

namespace vy::node {

// Finds, installs or adopts the local node and waits until it answers. Blocks (up to minutes when every
// fallback has to be tried). Never fails: problems end up in the connection's `error`.
NodeConnection ensure_local_node(const std::string& workspace);
NodeConnection ensure_local_node(const Deps& deps, const std::string& workspace);

// The connection to the task-run node healthy on `port`: keys read from its files (the admin key with a
// few retries, as the node may still be writing it), no child.
NodeConnection finish_node_ready(const Deps& deps, const NodeServiceState& state, std::uint16_t port,
                                 std::optional<std::string> carried_error);

}  // namespace vy::node
