// Time from ensure_local_node to a healthy connection with the stand-in local node, next to the stand-in's
// own time to listen: the difference is what the supervisor adds (its port search, key reads and how soon
// its probes see the node). All with the product's waits. The child start is measured in the development
// layout and in the layout an installed program has (resources/sidecar with a real copy of the node
// program), where a system without a task scheduler starts the child directly. Wall-clock time; each
// iteration starts and ends real node processes. Needs `node` on PATH.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <thread>

#include "node/service_task.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "node/wrappers.h"
#include "os/capabilities.h"

namespace {

using namespace std::chrono_literals;
using namespace vy;
using namespace vy::node;
using namespace vy::node::testing;

bool have_node(benchmark::State& state, fs::path& node) {
  auto found = find_node_program();
  if (!found) state.SkipWithError("no node program on PATH");
  if (found) node = *found;
  return found.has_value();
}

// The stand-in started by hand, polled every millisecond until /healthz answers: seconds, or nothing when
// it cannot be started.
std::optional<double> standin_time_to_listen(const fs::path& node) {
  app::test_support::TempDir dir;
  PortBlock ports;
  uint16_t port = ports.base();
  os::SpawnRequest req;
  req.argv = {node.string(), standin_server_js().string()};
  req.env = {{"PORT", std::to_string(port)},
             {"DATA_DIR", (dir.path() / "data").string()},
             {"VYAGENT_PARENT_PID", std::to_string(os::current_pid())}};
  auto started = std::chrono::steady_clock::now();
  auto child = os::system_process_runner().spawn_detached(req);
  if (!child) return std::nullopt;
  while (!http_get_loopback(port, "/healthz", std::nullopt)) std::this_thread::sleep_for(1ms);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  (*child)->kill();
  (*child)->wait();
  return seconds;
}

// One cold start with the product's waits, `sidecar` giving the delivered node: seconds, or nothing when
// no healthy child came of it.
std::optional<double> child_start_time(const fs::path& node, const std::function<app::Sidecar(LiveSandbox&)>& sidecar) {
  LiveSandbox box(node);
  Deps deps = box.deps();
  deps.timing = Timing{};
  deps.sidecar = [&] { return sidecar(box); };
  auto started = std::chrono::steady_clock::now();
  NodeConnection c = ensure_local_node(deps, (box.root() / "ws").string());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ChildGuard guard{&c.child};
  if (!c.child) return std::nullopt;
  return seconds;
}

// An installed program's sidecar folder (resources/sidecar with a real copy of the node program and the
// stand-in as its server script), made once.
struct InstalledSidecar {
  app::test_support::TempDir install;
  fs::path resources = install.path() / "resources";
  bool ok = false;
  explicit InstalledSidecar(const fs::path& node) {
    fs::path sidecar = resources / "sidecar";
    std::error_code ec;
    fs::create_directories(sidecar / "dist" / "server", ec);
    fs::copy_file(fs::canonical(node, ec), sidecar / app::kNodeProgram, ec);
    if (ec) return;
    write_entry_script(sidecar / "dist" / "server" / "index.js", {});
    write_text(sidecar / "package.json", R"({"version":"0.3.25"})");
    ok = true;
  }
  app::Sidecar find(LiveSandbox& box) const {
    box.env.unset("VYAGENT_NODE_BIN");
    box.env.unset("VYAGENT_SERVER_ENTRY");
    return app::resolve_sidecar_from(box.env, resources, install.path() / "vyagent");
  }
};

// Each iteration: the stand-in's own time to listen and a cold child start, in alternating order so that
// the machine's load falls on both alike. The time is the child start; "ratio" is the sum of the starts
// over the sum of the listen times (the goal is at most 1.15), "listen_ms" the mean listen time.
// Argument 0: the development layout; 1: an installed program's sidecar folder.
void BM_ChildStartVsStandinListen(benchmark::State& state) {
  fs::path node;
  if (!have_node(state, node)) return;
  std::optional<InstalledSidecar> installed;
  if (state.range(0) == 1) {
    installed.emplace(node);
    if (!installed->ok) {
      state.SkipWithError("cannot copy the node program");
      return;
    }
  }
  auto sidecar = [&](LiveSandbox& box) { return installed ? installed->find(box) : app::resolve_sidecar(box.env); };
  double listen_total = 0, start_total = 0;
  bool listen_first = true;
  for (auto _ : state) {
    std::optional<double> listen, start;
    if (listen_first) listen = standin_time_to_listen(node);
    start = child_start_time(node, sidecar);
    if (!listen_first) listen = standin_time_to_listen(node);
    listen_first = !listen_first;
    if (!listen || !start) {
      state.SkipWithError("a node did not come up");
      return;
    }
    listen_total += *listen;
    start_total += *start;
    state.SetIterationTime(*start);
  }
  if (listen_total > 0) {
    state.counters["ratio"] = start_total / listen_total;
    state.counters["listen_ms"] = 1000 * listen_total / static_cast<double>(state.iterations());
  }
  state.counters["task_scheduler"] = os::has_task_scheduler() ? 1 : 0;
}
BENCHMARK(BM_ChildStartVsStandinListen)
    ->ArgName("installed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The common start: the task's node already runs and its runtime copy is current, so the supervisor only
// asks the Task Scheduler, probes and reads the keys.
void BM_EnsureLocalNodeAdoptsRunningTask(benchmark::State& state) {
  fs::path node;
  if (!have_node(state, node)) return;
  LiveSandbox box(node);
  fs::path sidecar = box.root() / "sidecar";
  fs::create_directories(sidecar);
  fs::create_symlink(node, sidecar / app::kNodeProgram);
  write_entry_script(sidecar / "dist" / "server" / "index.js", {});
  write_text(sidecar / "package.json", R"({"version":"0.3.25"})");
  os::fake::RecordingRunner tasks;
  tasks.on({"schtasks", "/Query"}, 0);
  Deps deps = box.deps();
  deps.runner = &tasks;
  deps.has_task_scheduler = true;  // Windows, emulated
  deps.sidecar = [&] { return app::Sidecar{sidecar / app::kNodeProgram, sidecar / "dist" / "server" / "index.js"}; };
  fs::path home = box.node_home();
  NodeServiceState service{home / "runtime" / "service.json", home, home / "node.log", box.port_base};
  if (!install_sidecar_runtime(deps, "ws", deps.sidecar().node, deps.sidecar().entry, home / "runtime") ||
      !write_service_definition(service)) {
    state.SkipWithError("cannot prepare the runtime copy");
    return;
  }
  os::SpawnRequest req;
  req.argv = {node.string(),
              (home / "runtime" / "dist" / "server" / "index.js").string(),
              "serve",
              "--port",
              std::to_string(box.port_base),
              "--data-dir",
              home.string()};
  req.env = {{"VYAGENT_PARENT_PID", std::to_string(os::current_pid())}};
  auto task_node = os::system_process_runner().spawn_detached(req);
  if (!task_node) {
    state.SkipWithError("cannot start the stand-in");
    return;
  }
  std::unique_ptr<os::ChildProcess> owned = std::move(*task_node);
  ChildGuard guard{&owned};
  while (!http_get_loopback(box.port_base, "/healthz", std::nullopt)) std::this_thread::sleep_for(1ms);
  deps.timing = Timing{};
  for (auto _ : state) {
    NodeConnection c = ensure_local_node(deps, "ws");
    if (c.admin_key.empty()) state.SkipWithError("adoption failed");
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_EnsureLocalNodeAdoptsRunningTask)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
