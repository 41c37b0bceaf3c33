#include "commands/node_wiring.h"

#include "app/locations.h"
#include "app/prefs.h"
#include "core/runtime.h"
#include "files/path_text.h"
#include "node/deps.h"
#include "node/loopback.h"
#include "node/node_files.h"
#include "node/reset.h"
#include "node/service_task.h"

namespace vy::commands {
namespace {

// The real clock whose sleeps end as soon as the program quits: the reset then runs out its remaining
// probes at once instead of waiting for a node nobody will use.
class StoppableClock final : public node::Clock {
 public:
  explicit StoppableClock(std::stop_token stop) : stop_(std::move(stop)) {}
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds d) override { (void)wait_unless_stopped(stop_, d); }

 private:
  std::stop_token stop_;
};

// The real deps whose sleeps, probes and loopback requests all end as soon as the program quits.
struct StoppableDeps {
  explicit StoppableDeps(std::stop_token stop) : clock(stop), net(node::stoppable_loopback(stop)) {
    deps.clock = &clock;
    deps.net = net.get();
    deps.stop = std::move(stop);
  }
  node::Deps deps = node::system_deps();
  StoppableClock clock;
  std::unique_ptr<node::Loopback> net;
};

}  // namespace

node::NodeConnection node_start(const std::string& workspace, std::stop_token stop) {
  StoppableDeps real(std::move(stop));
  return node::ensure_local_node(real.deps, workspace);
}

Result<NodeServiceInfo> node_reset_data(app::NodeProcessState& server, std::stop_token stop) {
  StoppableDeps real(std::move(stop));
  return reset_node_data_with(real.deps, server);
}

Result<NodeServiceInfo> reset_node_data_with(const node::Deps& deps, app::NodeProcessState& server) {
  auto workspace =
      files::path_text(app::resolve_workspace_dir(app::load_desktop_prefs(*deps.env).workspace, *deps.env));
  auto answer = node::reset_node_data(deps, server, workspace);
  if (!answer) {
    // The old node is gone and no new one answers: pages asking later (and pages loaded from now on) are
    // told it failed and why, so they offer another start instead of a console on a dead address. The old
    // keys went with the wiped data.
    std::lock_guard lock(server.mu);
    server.admin_key.clear();
    server.tenant_key.clear();
    server.start_error = answer.error();
    return err(answer.error());
  }
  // Written again as the record, so that its keys keep their order on the way to the page.
  NodeServiceInfo info{answer->value("http", ""), answer->value("adminKey", ""), answer->value("tenantKey", "")};
  // The reset node is the one pages asking later are told about.
  std::lock_guard lock(server.mu);
  server.http = info.http;
  server.admin_key = info.admin_key;
  server.tenant_key = info.tenant_key;
  // Its data is new: the link to the Hub went with the old data, and with it the id the Hub knew it by.
  server.node_id.clear();
  server.start_error.reset();
  return info;
}

Result<NodeServiceInfo> local_node_or_start(app::NodeProcessState& server, bool start,
                                            const std::function<node::NodeConnection()>& start_node) {
  auto current = [&]() -> std::optional<Result<NodeServiceInfo>> {
    std::lock_guard lock(server.mu);
    if (!server.start_error) return Result<NodeServiceInfo>(NodeServiceInfo{server.http, server.admin_key, server.tenant_key});
    if (!start) return Result<NodeServiceInfo>(err(*server.start_error));
    return std::nullopt;
  };
  if (auto known = current()) return std::move(*known);
  // A second page asking while a start runs waits for it and takes its outcome instead of starting another.
  std::lock_guard starting(server.start_mu);
  if (auto known = current(); known && known->ok()) return std::move(*known);
  node::NodeConnection c = start_node();
  std::lock_guard lock(server.mu);
  if (!c.ready) {
    server.start_error = c.error.value_or("local node did not start");
    return err(*server.start_error);
  }
  if (c.child) server.child = std::move(c.child);
  server.http = c.http;
  server.admin_key = c.admin_key;
  server.tenant_key = c.tenant_key;
  server.start_error.reset();
  return NodeServiceInfo{c.http, c.admin_key, c.tenant_key};
}

Result<NodeServiceInfo> node_get_local(app::NodeProcessState& server, bool start, std::stop_token stop) {
  return local_node_or_start(server, start, [&] {
    auto deps = node::system_deps();
    auto workspace =
        files::path_text(app::resolve_workspace_dir(app::load_desktop_prefs(*deps.env).workspace, *deps.env));
    return node_start(workspace, stop);
  });
}

void node_apply_workspace(const std::string& workspace, std::stop_token stop) {
  StoppableDeps real(std::move(stop));
  node::apply_workspace_to_service(real.deps, workspace);
}

std::string node_data_dir_text() {
  if (auto service = node::query_node_service()) return files::path_text(service->data_dir);
  return files::path_text(node::default_node_home());
}

}  // namespace vy::commands
