// The id the Hub knows the local node by, read from the node's own link status. The pages need it to tell
// this computer's card apart among the account's devices; a node that is not linked has none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "node/connection.h"
#include "node/loopback.h"

namespace vy::node {

// GET /api/v1/fleet/status on `port` with the admin key: the answer's `data.nodeId` when `data.linked` is
// true and the id is a non-empty text; nothing otherwise (not linked, refused, unreadable, no answer).
std::optional<std::string> linked_node_id(Loopback& net, std::uint16_t port, const std::string& admin_key);

// The same for a node that answers: its port is read from `http` ("http://127.0.0.1:" + port), over real
// sockets. Nothing for a node that is not ready, has no admin key or names no loopback port.
std::optional<std::string> linked_node_id(const NodeConnection& node);

}  // namespace vy::node
