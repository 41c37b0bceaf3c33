// What the command table adds to a page call: finding the body by name (at most one comparison per name
// of the same length), reading the arguments and answering; and, for scale, a whole round trip from a real
// page through WebKitGTK's IPC and back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "commands/command_names.h"
#include "commands/command_table.h"
#include "shell/fake/fake_shell.h"
#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace {

using vy::shell::Json;

void BM_FindCommand(benchmark::State& state, std::string name) {
  for (auto _ : state) {
    auto id = vy::commands::find_command(name);
    benchmark::DoNotOptimize(id);
  }
}
// The longest bucket (five names of 16 bytes) with the last of them, a miss of that length, a miss of a
// length no command has, and the one name of its length.
BENCHMARK_CAPTURE(BM_FindCommand, check_for_update, std::string("check_for_update"));
BENCHMARK_CAPTURE(BM_FindCommand, miss_same_length, std::string("check_for_updatX"));
BENCHMARK_CAPTURE(BM_FindCommand, miss_other_length, std::string("get_keep_awake_now"));
BENCHMARK_CAPTURE(BM_FindCommand, attention_request_permission, std::string("attention_request_permission"));

std::shared_ptr<const vy::config::AppContext> context() {
  auto ctx = std::make_shared<vy::config::AppContext>();
  ctx->package.version = "0.3.25";
  return ctx;
}

// A whole synchronous call through handle_invoke: lookup, body, answer (the fake app's responder).
void BM_HandleInvoke(benchmark::State& state, std::string name, Json args) {
  vy::shell::fake::FakeApp app(context(), nullptr);
  vy::shell::CommandCall call{name, args, "main", "vyagent://localhost", true};
  std::size_t answered = 0;
  for (auto _ : state) {
    vy::commands::handle_invoke(app, call, [&](vy::Result<Json> r) { answered += r.ok(); });
  }
  benchmark::DoNotOptimize(answered);
}
BENCHMARK_CAPTURE(BM_HandleInvoke, app_version, std::string("app_version"), Json::object());
BENCHMARK_CAPTURE(BM_HandleInvoke, not_found, std::string("app_versioN"), Json::object());
BENCHMARK_CAPTURE(BM_HandleInvoke, argument_error, std::string("set_autostart"), Json{{"enabled", "yes"}});

// A page awaits 1,000 app_version calls one after the other. The native side notes when each call
// arrives; the time between two arrivals is one full round trip (answer back to the page, next call out).
void BM_IpcRoundTrip(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  constexpr int kCalls = 1000;
  const std::string index = R"(<!doctype html><html><head><meta charset="utf-8"><script type="module">
const s = window.__VY_SHELL__;
for (let i = 0; i < )" + std::to_string(kCalls) +
                            R"(; ++i) await s.invoke('app_version');
await s.invoke('done');
</script></head><body></body></html>)";
  vy::test_support::TestCatalogue pages;
  pages.add("/index.html", index);
  auto context = vy::config::build_app_context(pages.catalogue());
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  arrivals.reserve(kCalls + 1);
  bool timed_out = false;
  for (auto _ : state) {
    auto web_dir = std::filesystem::temp_directory_path() / ("vy-ipc-bench-" + std::to_string(::getpid()));
    auto shell = vy::shell::gtk::make_gtk_shell({web_dir});
    vy::shell::Builder builder;
    builder.invoke = [&](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder respond) {
      arrivals.push_back(std::chrono::steady_clock::now());
      if (call.name == "done") {
        respond(Json(nullptr));
        app.exit(0);
        return;
      }
      vy::commands::handle_invoke(app, call, std::move(respond));
    };
    builder.setup = [&](vy::shell::App& app) -> vy::Result<void> {
      vy::shell::WindowSettings w;
      w.label = "main";
      w.page = "index.html";
      auto created = app.create_window(std::move(w));
      if (!created) return vy::err(created.error());
      return {};
    };
    auto run = vy::test_support::run_until_exit(*shell, std::move(builder), *context);
    if (!run.built) {
      state.SkipWithError("the shell could not be built");
      return;
    }
    timed_out = timed_out || run.timed_out;
    std::filesystem::remove_all(web_dir);
  }
  if (timed_out || arrivals.size() != kCalls + 1) {
    state.SkipWithError("the page did not finish its calls");
    return;
  }
  std::vector<double> trips;
  for (std::size_t i = 1; i < arrivals.size(); ++i)
    trips.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
  std::sort(trips.begin(), trips.end());
  state.counters["median_us"] = trips[trips.size() / 2];
  state.counters["p90_us"] = trips[trips.size() * 9 / 10];
  state.counters["calls"] = static_cast<double>(trips.size());
}
// One run: it starts a web view, which takes far longer than the calls measured inside it.
BENCHMARK(BM_IpcRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
