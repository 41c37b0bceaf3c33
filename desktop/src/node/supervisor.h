// The local node supervisor as start-up and the commands use it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/child_process.h"

namespace vy::node {

// What the supervisor hands back: always produced, even when the node is not ready.
struct NodeConnection {
  std::unique_ptr<os::ChildProcess> child;  // only when this program started the node itself
  std::string http;                         // "http://127.0.0.1:" + port
  std::string data_dir;
  std::string admin_key;   // may be empty
  std::string tenant_key;  // may be empty
  std::optional<std::string> error;  // may be present although the node is healthy
};

// Finds, installs or adopts the local node and waits until it answers. Blocks.
NodeConnection ensure_local_node(const std::string& workspace);

}  // namespace vy::node
