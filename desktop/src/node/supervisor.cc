#include "node/supervisor.h"

namespace vy::node {

NodeConnection ensure_local_node(const std::string&) {
  NodeConnection c;
  c.error = "local node supervisor not available";
  return c;
}

}  // namespace vy::node
