#include "node/child.h"

#include "app/state_dir.h"
#include "node/node_files.h"
#include "node/probes.h"
#include "node/text.h"
#include "os/file_write.h"

namespace vy::node {
namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> NodeLaunchEnv::variables() const {
  return {
      {"HOST", "127.0.0.1"},
      {"PORT", std::to_string(port)},
      {"TENANT_ID", "desktop"},
      {"TENANT_API_KEY", tenant_key},
      {"ADMIN_API_KEY", admin_key},
      {"NODE_MODE", "desktop"},
      {"DATA_DIR", path_text(data_dir)},
      {"WORKSPACE", workspace},
      {"VYAGENT_EXIT_WITH_PARENT", "1"},
      {"VYAGENT_PARENT_PID", std::to_string(parent_pid)},
  };
}

fs::path server_log_path(const os::Env& env) { return app::state_dir(env) / "logs" / "vyagent-server.log"; }

void rotate_server_log(const fs::path& log) {
  std::error_code ec;
  (void)os::create_private_dirs(log.parent_path());
  if (!fs::exists(log, ec)) return;
  fs::path old = log;
  old += ".old";
  fs::rename(log, old, ec);
}

NodeConnection spawn_managed_child(const Deps& deps, const std::string& workspace, const fs::path& node,
                                   const fs::path& script, const fs::path& data_dir,
                                   std::optional<std::string> carried_error) {
  fs::path log = server_log_path(*deps.env);
  auto started = [&]() -> Result<NodeConnection> {
    auto port = find_node_port(deps, data_dir, deps.default_port);
    if (!port) return err(no_free_port_error(deps.default_port));
    NodeLaunchEnv launch;
    launch.port = *port;
    auto tenant = read_tenant_api_key(data_dir);
    auto admin = read_admin_key(data_dir);
    if (!admin) admin = admin_key_from_env(*deps.env);
    for (auto* key : {&tenant, &admin}) {
      if (*key) continue;
      auto generated = generate_node_key();
      if (!generated) return err(generated.error());
      *key = std::move(generated).value();
    }
    launch.tenant_key = *tenant;
    launch.admin_key = *admin;
    launch.data_dir = data_dir;
    launch.workspace = workspace;
    launch.parent_pid = deps.parent_pid;

    rotate_server_log(log);
    os::SpawnRequest request;
    request.argv = {path_text(node), path_text(script)};
    request.env = launch.variables();
    request.log_file = log;
    auto child = deps.runner->spawn_detached(request);
    if (!child) return err("spawn " + quoted(node) + ": " + child.error());

    auto healthy = wait_until_healthy(deps, data_dir, nullptr, deps.timing.start_probes, launch.admin_key);
    if (!healthy) {
      // An unhealthy child left running would hold its port and files with nobody to end it.
      (*child)->kill();
      (*child)->wait();
      return err("managed server did not become healthy");
    }
    NodeConnection c;
    c.child = std::move(*child);
    c.http = loopback_url(*healthy);
    c.data_dir = path_text(data_dir);
    auto admin_now = read_admin_key(data_dir);
    if (!admin_now) admin_now = admin_key_from_env(*deps.env);
    c.admin_key = admin_now.value_or("");
    c.tenant_key = read_tenant_api_key(data_dir).value_or("");
    c.error = std::move(carried_error);
    deps.log("local node ready (shell child): " + c.http + " data_dir=" + quoted(data_dir) + " log=" + quoted(log));
    return c;
  }();
  if (started) return std::move(started).value();

  deps.log("managed server failed to start: " + started.error() + " (see " + quoted(log) + ")");
  NodeConnection c;
  c.http = loopback_url(read_server_port(data_dir).value_or(deps.default_port));
  c.data_dir = path_text(data_dir);
  c.admin_key = read_admin_key(data_dir).value_or("");
  c.tenant_key = read_tenant_api_key(data_dir).value_or("");
  c.error = carried_error ? std::move(carried_error) : std::optional<std::string>(started.error());
  c.ready = false;
  return c;
}

}  // namespace vy::node
