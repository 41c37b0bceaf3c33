// What the command table adds to a page call: finding the body by name (at most one comparison per name
// of the same length), reading the arguments and answering. A whole round trip from a real page is in
// round_trip_bench.cc.
#include <benchmark/benchmark.h>

#include <memory>

#include "commands/command_names.h"
#include "commands/command_table.h"
#include "shell/fake/fake_shell.h"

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

}  // namespace
