#include "node/child.h"

#include <fstream>

#include "app/state_dir.h"
#include "node/loopback.h"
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

namespace {

// A start may lose its port: another program can take it between the port search and the child's listen.
// The child then cannot listen and ends (or, a server that keeps running, says so in its log); the start
// moves on to the next usable port, at most this many times in all.
constexpr int kPortAttempts = 3;
// How much of the child's log is searched for the refusal: it comes in the first lines.
constexpr std::size_t kLogHead = 64 * 1024;

bool log_says_port_taken(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return false;
  std::string head(kLogHead, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head.find("EADDRINUSE") != std::string::npos;
}

// What became of a child that has not answered yet.
struct ChildWatch {
  bool ended = false;      // the process is gone
  bool port_lost = false;  // another program holds its port
};

}  // namespace

NodeConnection spawn_managed_child(const Deps& deps, const std::string& workspace, const fs::path& node,
                                   const fs::path& script, const fs::path& data_dir,
                                   std::optional<std::string> carried_error) {
  fs::path log = server_log_path(*deps.env);
  auto started = [&]() -> Result<NodeConnection> {
    auto tenant = read_tenant_api_key(data_dir);
    auto admin = read_admin_key(data_dir);
    if (!admin) admin = admin_key_from_env(*deps.env);
    for (auto* key : {&tenant, &admin}) {
      if (*key) continue;
      auto generated = generate_node_key();
      if (!generated) return err(generated.error());
      *key = std::move(generated).value();
    }
    std::uint16_t search_from = deps.default_port;
    for (int attempt = 1;; ++attempt) {
      auto port = find_node_port(deps, data_dir, search_from);
      if (!port) return err(no_free_port_error(deps.default_port));
      NodeLaunchEnv launch;
      launch.port = *port;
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

      // A child that has ended, or whose port another program took, will never answer: the wait for it
      // ends at once instead of running out its time.
      ChildWatch watch;
      auto hopeless = [&] {
        if ((*child)->has_exited()) {
          watch.ended = true;
          watch.port_lost = log_says_port_taken(log) || deps.net->connects(*port, deps.timing.port_connect);
          return true;
        }
        watch.port_lost = log_says_port_taken(log);
        return watch.port_lost;
      };
      auto healthy = wait_until_healthy(deps, data_dir, nullptr, deps.timing.start_probes, launch.admin_key, hopeless);
      if (!healthy) {
        // An unhealthy child left running would hold its port and files with nobody to end it.
        (*child)->kill();
        (*child)->wait();
        if (watch.port_lost && attempt < kPortAttempts && *port < 65535 && !deps.stop.stop_requested()) {
          deps.log("node port " + std::to_string(*port) + " was taken by another program before the child listened" +
                   " — starting it on another port");
          search_from = static_cast<std::uint16_t>(*port + 1);
          continue;
        }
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
    }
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
