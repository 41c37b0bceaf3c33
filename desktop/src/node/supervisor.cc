/*
 * Brings up the local node at start-up and answers how to reach it. ensure_local_node looks for
 * the installed task: if there is one, adopt_service refreshes its runtime copy, starts it and, if
 * need be, moves it to another port; if there is none, it installs one and then adopts that. A
 * healthy service ends in finish_node_ready, and the other paths end in a child process. Errors
 * are logged on the way, and selected ones travel along as `carried` into the connection, so a
 * later success can still report an earlier problem.
 */
#include "node/supervisor.h"

#include <fstream>

#include "app/state_dir.h"
#include "node/child.h"
#include "node/copy_tree.h"
#include "node/probes.h"
#include "node/service_task.h"
#include "node/text.h"
#include "node/wrappers.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFallbackLine = "no node service available — falling back to a shell-managed server child";

// A folder that is missing or cannot be read counts as empty too, so legacy data can be copied to
// a data folder that does not exist yet.
bool lists_nothing(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  return ec || it == fs::directory_iterator();
}

// Data the program kept in its state folder before the node had a data folder of its own: copied once
// into an empty data folder, never deleted.
void migrate_legacy_data(const Deps& deps, const fs::path& data_dir) {
  fs::path legacy = app::state_dir(*deps.env) / ".vyagent_data";
  std::error_code ec;
  // The same-path test comes first because the legacy folder may itself be the data folder, and it
  // must not be copied into itself.
  if (same_path(legacy, data_dir) || !fs::is_directory(legacy, ec) || !lists_nothing(data_dir)) return;
  deps.log("migrating desktop data " + quoted(legacy) + " -> " + quoted(data_dir));
  CopyRetry retry{deps.timing.copy_retry_pauses, [&deps](std::chrono::milliseconds d) { deps.clock->sleep(d); }};
  if (auto copied = copy_dir_recursive(legacy, data_dir, retry); !copied)
    deps.log("data migration failed: " + copied.error());
}

// The stamp ties the copy to the application version and the two delivered files. `outdated`
// counts only when the wrapper and stamp are in order: it catches a running engine that is older
// although its stamp matches.
bool runtime_needs_refresh(const Deps& deps, const fs::path& runtime, const app::Sidecar& sidecar, bool outdated) {
  std::error_code ec;
  if (!fs::is_regular_file(runtime / "vyagent.vbs", ec)) return true;
  std::string stamp;
  if (!read_file(runtime / ".desktop-stamp", stamp)) return true;
  if (trim(stamp) != runtime_stamp(deps.app_version, sidecar.node, sidecar.entry)) return true;
  return outdated;
}

// Whether the child may use the service's data folder: it must exist (or be creatable) and take a file.
bool writable(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  fs::path probe = dir / ".desktop-write-test";
  // The stream is a temporary that closes at the end of this condition, before the remove below.
  // Windows would not delete a file that is still open.
  if (!std::ofstream(probe).is_open()) return false;
  fs::remove(probe, ec);
  return true;
}

// Replaces the task's runtime copy with the delivered files. Answers the error to carry, if any.
std::optional<std::string> refresh_runtime(const Deps& deps, const std::string& workspace, const app::Sidecar& sidecar,
                                           const NodeServiceState& state, const std::optional<EngineVersionGap>& gap) {
  if (gap)
    deps.log("node engine v" + gap->running + " is older than the bundled v" + gap->delivered +
             " — reinstalling the runtime");
  // Files in use by a running node cannot be replaced: stop first, and leave the old copy when that fails.
  if (auto stopped = stop_node_service(deps, state); !stopped) {
    deps.log("service stop failed: " + stopped.error());
    deps.log("skipping runtime refresh — 引擎保持旧版本，界面功能可能与壳不一致");
    // Nothing has been replaced at this point, so the caller can go on to adopt the node that is
    // still running, with this error attached.
    return stopped.error();
  }
  std::optional<std::string> carried;
  // A failed copy does not end the refresh. The node was stopped above, so the definition, the
  // task and the restart still have to follow, or it would stay down.
  if (auto r = install_sidecar_runtime(deps, workspace, sidecar.node, sidecar.entry, state.data_dir / "runtime"); !r) {
    deps.log("service runtime refresh failed: " + r.error());
    carried = r.error();
  }
  if (auto w = write_service_definition(state); !w) deps.log("service definition refresh failed: " + w.error());
  if (auto c = create_node_task(deps, state); !c) deps.log("task refresh failed: " + c.error());
  (void)restart_node_service(deps, state);
  return carried;
}

// Something else may hold the service's port: the task moves to the next usable one. Answers whether it
// moved (the state then names the new port).
bool move_to_another_port(const Deps& deps, NodeServiceState& state) {
  // The search starts one above the current port, 8788 for 8787. At 65535 the addition would wrap
  // to 0 in 16 bits, so the port is kept as it is.
  uint16_t from = state.port == 65535 ? 65535 : static_cast<uint16_t>(state.port + 1);
  auto moved = find_node_port(deps, state.data_dir, from);
  if (!moved) return false;
  deps.log("node service unhealthy on port " + std::to_string(state.port) + " — retrying on port " +
           std::to_string(*moved));
  (void)stop_node_service(deps, state);
  // The port changes only after the stop and before the next two writes: the definition and the
  // task's command line both take it from `state` and have to agree.
  state.port = *moved;
  if (auto w = write_service_definition(state); !w) deps.log("service definition update failed: " + w.error());
  if (auto c = create_node_task(deps, state); !c) deps.log("task update failed: " + c.error());
  if (auto r = restart_node_service(deps, state); !r)
    deps.log("service start on port " + std::to_string(state.port) + " failed: " + r.error());
  return true;
}

NodeConnection adopt_service(const Deps& deps, const std::string& workspace, const app::Sidecar& sidecar,
                             const fs::path& node_home, NodeServiceState state) {
  std::optional<std::string> carried;
  const fs::path data = state.data_dir;

  std::optional<EngineVersionGap> gap;
  // The engine version can be asked only of a node that answers. For one that is down, the wrapper
  // and the stamp alone decide about the refresh.
  if (auto port = probe_node_health(deps, data, &state)) gap = check_engine_version(deps, data, *port, sidecar.entry);
  if (runtime_needs_refresh(deps, data / "runtime", sidecar, gap.has_value()))
    carried = refresh_runtime(deps, workspace, sidecar, state, gap);

  // Probed again because a refresh has already restarted the task. If that node answers by now, a
  // second start is left out.
  if (!probe_node_health(deps, data, &state)) {
    deps.log("node service is installed but not running — starting it");
    if (auto r = restart_node_service(deps, state); !r) {
      deps.log("service start failed: " + r.error());
      carried = r.error();
    }
  }
  // `carried` is moved only on the way out, so it is still intact for the later attempts when this
  // wait fails.
  if (auto port = wait_until_healthy(deps, data, &state, deps.timing.start_probes))
    return finish_node_ready(deps, state, *port, std::move(carried));

  if (move_to_another_port(deps, state)) {
    if (auto port = wait_until_healthy(deps, data, &state, deps.timing.start_probes))
      return finish_node_ready(deps, state, *port, std::move(carried));
  }
  // A last look for a node that came up late, and the only further one when no other port was
  // found.
  if (auto port = probe_node_health(deps, data, &state))
    return finish_node_ready(deps, state, *port, std::move(carried));

  deps.log("node service is still unhealthy — falling back to a shell-managed server child");
  fs::path child_dir = data;
  if (!writable(data)) {
    deps.log("data dir " + quoted(data) + " is not writable — using " + quoted(node_home) + " for the shell child");
    child_dir = node_home;
  }
  return spawn_managed_child(deps, workspace, sidecar.node, sidecar.entry, child_dir, std::move(carried));
}

}  // namespace

NodeConnection finish_node_ready(const Deps& deps, const NodeServiceState& state, uint16_t port,
                                 std::optional<std::string> carried_error) {
  std::optional<std::string> admin;
  for (int i = 0; i < deps.timing.admin_key_reads && !admin; ++i) {
    // Each failed read is followed by a pause, the last one included. With 10 reads and 100 ms a
    // missing key costs a full second before the environment is tried.
    admin = read_admin_key(state.data_dir);
    if (!admin) deps.clock->sleep(deps.timing.admin_key_pause);
  }
  if (!admin) admin = admin_key_from_env(*deps.env);
  auto tenant = read_tenant_api_key(state.data_dir);
  if (!tenant) tenant = read_tenant_key_file(state.data_dir / "runtime");

  NodeConnection c;
  // The address takes the port that answered, which can differ from state.port when the node was
  // found through its server-port file.
  c.http = loopback_url(port);
  c.data_dir = path_text(state.data_dir);
  c.admin_key = admin.value_or("");
  c.tenant_key = tenant.value_or("");
  c.error = std::move(carried_error);
  deps.log("local node ready: " + c.http + " service=" + kServiceManager + " data_dir=" + quoted(state.data_dir) +
           " log=" + quoted(state.log));
  return c;
}

NodeConnection ensure_local_node(const std::string& workspace) { return ensure_local_node(system_deps(), workspace); }

NodeConnection ensure_local_node(const Deps& deps, const std::string& workspace) {
  const app::Sidecar sidecar = deps.sidecar();
  const fs::path node_home = default_node_home(*deps.env);
  auto service = query_node_service(deps);
  const fs::path data = service ? service->data_dir : node_home;
  // Has to run before the installation below, which creates the runtime folder inside `data`.
  // After that the folder is no longer empty and the old data would not be copied.
  migrate_legacy_data(deps, data);
  if (service) return adopt_service(deps, workspace, sidecar, node_home, *service);
  // Nothing to install a service into: the child is the way this system runs the node, not a fallback,
  // so nothing is copied, no wrappers are written and no error is reported.
  if (!deps.has_task_scheduler)
    return spawn_managed_child(deps, workspace, sidecar.node, sidecar.entry, data, std::nullopt);

  deps.log("no node service installed — installing one from the bundled sidecar");
  const fs::path runtime = data / "runtime";
  const fs::path node_log = data / "node.log";
  // The steps build on each other: the free port goes into the definition and the task, and the
  // task needs the copied runtime before it is run. The first failure ends the chain and becomes
  // the child's carried error.
  auto installed = [&]() -> Result<void> {
    auto port = find_node_port(deps, data, deps.default_port);
    if (!port) return err(no_free_port_error(deps.default_port));
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) return err("create " + quoted(data) + ": " + ec.message());
    fs::create_directories(node_log.parent_path(), ec);
    if (auto r = install_sidecar_runtime(deps, workspace, sidecar.node, sidecar.entry, runtime); !r) return r;
    NodeServiceState state{runtime / "service.json", data, node_log, *port};
    if (auto r = write_service_definition(state); !r) return r;
    if (auto r = create_node_task(deps, state); !r) return r;
    return restart_node_service(deps, state);
  }();
  if (!installed) {
    deps.log("service install failed: " + installed.error());
    deps.log(kFallbackLine);
    return spawn_managed_child(deps, workspace, sidecar.node, sidecar.entry, data, installed.error());
  }
  // Asks the system again instead of trusting the steps above. With the stamp just written,
  // adopt_service finds nothing to refresh and goes on to wait for the node.
  if (auto again = query_node_service(deps)) return adopt_service(deps, workspace, sidecar, node_home, *again);
  deps.log(kFallbackLine);
  return spawn_managed_child(deps, workspace, sidecar.node, sidecar.entry, data, std::nullopt);
}

}  // namespace vy::node
