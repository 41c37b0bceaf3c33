// What the supervisor hands back: always produced, even when the node is not ready.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/child_process.h"

namespace vy::node {

struct NodeConnection {
  std::unique_ptr<os::ChildProcess> child;  // only when this program started the node itself
  std::string http;                         // "http://127.0.0.1:" + port
  std::string data_dir;
  std::string admin_key;             // may be empty
  std::string tenant_key;            // may be empty
  std::optional<std::string> error;  // may be present although the node is healthy
  bool ready = true;                 // false when no node answers at `http`: `error` says why
};

inline std::string loopback_url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

}  // namespace vy::node
