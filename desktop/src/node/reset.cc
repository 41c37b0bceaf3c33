#include "node/reset.h"

#include <vector>

#include "app/locations.h"
#include "app/state_dir.h"
#include "node/child.h"
#include "node/probes.h"
#include "node/service_task.h"
#include "node/supervisor.h"
#include "node/text.h"
#include "node/wrappers.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotBackAfterReset = "清除数据后节点未能启动";
constexpr const char* kQuitting = "程序正在退出";

// Deletes every entry of the data folder except "runtime", in listing order; the first failure stops it.
Result<int> empty_data_folder(const Deps& deps, const fs::path& data, const std::string& workspace) {
  if (auto why = unsafe_to_empty(*deps.env, data, workspace))
    return err("拒绝清除数据目录 " + quoted(data) + "：" + *why);
  std::error_code ec;
  fs::directory_iterator it(data, ec), end;
  if (ec) return err("读取数据目录失败 " + quoted(data) + "：" + ec.message());
  // The listing is taken whole first, so that deleting never disturbs the iteration.
  std::vector<fs::path> entries;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  if (ec) return err("读取数据目录条目失败 " + quoted(data) + "：" + ec.message());
  int removed = 0;
  for (const auto& entry : entries) {
    if (entry.filename() == "runtime") continue;
    if (auto failed = deps.remove_entry(entry)) return err("删除 " + quoted(entry) + " 失败：" + failed.message());
    ++removed;
  }
  return removed;
}

}  // namespace

std::optional<std::string> unsafe_to_empty(const os::Env& env, const fs::path& data_dir, const std::string& workspace) {
  if (data_dir.empty() || !data_dir.is_absolute()) return "不是绝对路径";
  fs::path data = real_path(data_dir);
  if (data == data.root_path() || !data.has_relative_path()) return "它是根目录";
  for (const char* var : {"HOME", "USERPROFILE"}) {
    if (auto home = env.get(var); home && !home->empty() && same_path(real_path(text_path(*home)), data))
      return "它是用户主目录";
  }
  if (!workspace.empty() && path_within(real_path(text_path(workspace)), data)) return "它包含工作区";
  fs::path state = app::state_dir(env);
  if (!state.empty() && path_within(real_path(state), data)) return "它包含应用状态目录";
  if (auto exe = app::current_exe_dir(); exe && path_within(real_path(*exe), data)) return "它包含应用程序";
  return std::nullopt;
}

NodeConnection node_failure_result(const NodeServiceState& state, std::string error) {
  NodeConnection c;
  c.http = loopback_url(state.port);
  c.data_dir = path_text(state.data_dir);
  c.error = std::move(error);
  c.ready = false;
  return c;
}

NodeConnection reset_node_data_core(const Deps& deps, const std::string& workspace) {
  const app::Sidecar sidecar = deps.sidecar();
  auto service = query_node_service(deps);
  fs::path data = service ? service->data_dir : default_node_home(*deps.env);
  if (service) {
    (void)stop_node_service(deps, *service);
    deps.clock->sleep(deps.timing.reset_settle);
  }

  std::optional<std::string> reset_error;
  if (auto emptied = empty_data_folder(deps, data, workspace); emptied) {
    deps.log("debug reset: removed " + std::to_string(*emptied) + " entries from " + quoted(data));
  } else {
    reset_error = emptied.error();
    deps.log("debug reset failed: " + emptied.error());
  }

  if (!service) return spawn_managed_child(deps, workspace, sidecar.node, sidecar.entry, data, reset_error);

  if (auto restarted = restart_node_service(deps, *service); !restarted) {
    deps.log("debug reset: restart failed: " + restarted.error());
    return node_failure_result(*service, reset_error.value_or(restarted.error()));
  }
  if (auto port = wait_until_healthy(deps, data, &*service, deps.timing.start_probes))
    return finish_node_ready(deps, *service, *port, reset_error);
  deps.log(std::string("debug reset: ") + kNotBackAfterReset);
  return node_failure_result(*service, reset_error.value_or(kNotBackAfterReset));
}

Result<nlohmann::json> reset_node_data(const Deps& deps, app::NodeProcessState& server, const std::string& workspace) {
  // Held like a start: the exit path takes it before it ends the child, so it ends the child this reset
  // starts whichever comes first, and a reset asked for after the quit starts nothing.
  std::lock_guard starting(server.start_mu);
  if (deps.stop.stop_requested()) return err(kQuitting);
  {
    std::lock_guard lock(server.mu);
    if (auto old = std::move(server.child)) {
      old->kill();
      old->wait();
    }
  }
  NodeConnection c = reset_node_data_core(deps, workspace);
  {
    std::lock_guard lock(server.mu);
    if (deps.stop.stop_requested()) {
      // The program quits: nobody is left to end this child later.
      if (c.child) c.child->kill();
      return err(kQuitting);
    }
    // Whatever is there now is released, not ended: only the child this reset started is ours to hold.
    server.child = std::move(c.child);
  }
  // A node that never became healthy may still have written its key file before it failed: only a node
  // that answers counts, or the pages would reload onto an address nobody serves.
  if (!c.ready || c.admin_key.empty()) return err(c.error.value_or(kNotBackAfterReset));
  return nlohmann::json{{"http", c.http}, {"adminKey", c.admin_key}, {"tenantKey", c.tenant_key}};
}

void apply_workspace_to_service(const std::string& workspace) { apply_workspace_to_service(system_deps(), workspace); }

void apply_workspace_to_service(const Deps& deps, const std::string& workspace) {
  auto service = query_node_service(deps);
  if (!service) return;
  const fs::path data = service->data_dir;
  if (auto w = write_task_wrappers(data / "runtime", workspace, data); !w) {
    deps.log("failed to persist workspace: " + w.error());
    return;
  }
  auto restarted = stop_task_and_runtime_nodes(deps, data);
  if (restarted) restarted = run_node_task(deps);
  if (!restarted) {
    deps.log("failed to restart service after workspace change: " + restarted.error());
    return;
  }
  (void)wait_until_healthy(deps, data, &*service, deps.timing.workspace_probes);
}

}  // namespace vy::node
