// The fallback: the delivered node run as this program's own child, with its output in the state folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "node/connection.h"
#include "node/deps.h"

namespace vy::node {

// The variables a node child gets on top of this program's environment.
struct NodeLaunchEnv {
  std::uint16_t port = 0;
  std::string tenant_key;
  std::string admin_key;
  std::filesystem::path data_dir;
  std::string workspace;
  int parent_pid = 0;

  // HOST, PORT, TENANT_ID, TENANT_API_KEY, ADMIN_API_KEY, NODE_MODE, DATA_DIR, WORKSPACE,
  // VYAGENT_EXIT_WITH_PARENT, VYAGENT_PARENT_PID, in this order.
  std::vector<std::pair<std::string, std::string>> variables() const;
};

// logs/vyagent-server.log in the state folder.
std::filesystem::path server_log_path(const os::Env& env);
// The previous start's log becomes vyagent-server.log.old (replacing an older one); failures are ignored.
void rotate_server_log(const std::filesystem::path& log);

// Starts `node script` on a free port and waits for it. A healthy child is returned in the connection
// with the keys its files hold; a child that never became healthy is ended, and the connection then
// carries the caller's error when there is one, else this start's own.
NodeConnection spawn_managed_child(const Deps& deps, const std::string& workspace, const std::filesystem::path& node,
                                   const std::filesystem::path& script, const std::filesystem::path& data_dir,
                                   std::optional<std::string> carried_error);

}  // namespace vy::node
