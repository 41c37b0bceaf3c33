// Time from ensure_local_node to a healthy connection with the stand-in local node, next to the stand-in's
// own time to listen: the difference is what the supervisor adds. The child start runs with the product's
// one-second probe pause and with shorter ones, which shows how much of the start is the pause (a probe
// right after the spawn finds nothing, then the supervisor sleeps). Wall-clock time; each iteration starts
// and ends real node processes. Needs `node` on PATH.
#include <benchmark/benchmark.h>

#include <thread>

#include "node/service_task.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "node/wrappers.h"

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

// The stand-in started by hand, polled every millisecond until /healthz answers.
void BM_StandinOwnTimeToListen(benchmark::State& state) {
  fs::path node;
  if (!have_node(state, node)) return;
  for (auto _ : state) {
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
    if (!child) {
      state.SkipWithError("cannot start the stand-in");
      return;
    }
    while (!http_get_loopback(port, "/healthz", std::nullopt)) std::this_thread::sleep_for(1ms);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    (*child)->kill();
    (*child)->wait();
  }
}
BENCHMARK(BM_StandinOwnTimeToListen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A cold start in a development layout: no task can be installed, so the node runs as a child. Argument:
// the pause after a probe that found nothing, in ms (1000 is the product's).
void BM_EnsureLocalNodeChildStart(benchmark::State& state) {
  fs::path node;
  if (!have_node(state, node)) return;
  for (auto _ : state) {
    LiveSandbox box(node);
    Deps deps = box.deps();
    deps.timing = Timing{};
    deps.timing.probe_pause = std::chrono::milliseconds(state.range(0));
    auto started = std::chrono::steady_clock::now();
    NodeConnection c = ensure_local_node(deps, (box.root() / "ws").string());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!c.child) state.SkipWithError("the child did not become healthy");
    ChildGuard guard{&c.child};
  }
}
BENCHMARK(BM_EnsureLocalNodeChildStart)
    ->Arg(1000)
    ->Arg(100)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
