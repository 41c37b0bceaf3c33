// Running the real shell in a test until something ends it, and reading what its pages reported.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "config/app_context.h"
#include "shell/shell.h"
#include "support/scene_cap.h"

namespace vy::test_support {

// Objects that crossed the page bridge keep the order their script gave the keys; compare them as sets
// of keys.
inline nlohmann::json unordered(const nlohmann::ordered_json& v) { return nlohmann::json::parse(v.dump()); }

struct ShellRun {
  Result<void> built;      // the shell's build; nothing ran when it failed
  int code = -1;           // the exit code that ended the run
  bool timed_out = false;  // the deadline ended it (with code 2)
};

// Builds `shell` from `builder` and runs it until something calls App::exit. Once the builder's own setup
// has succeeded, a deadline is armed: a run still going after `limit` is ended with code 2.
inline ShellRun run_until_exit(shell::Shell& shell, shell::Builder builder,
                               std::shared_ptr<const config::AppContext> context,
                               std::chrono::seconds limit = kSceneHangCap) {
  // Shared with the timer, which lives as long as the shell, not as this call.
  auto timed_out = std::make_shared<std::atomic<bool>>(false);
  builder.setup = [setup = std::move(builder.setup), timed_out, limit](shell::App& app) -> Result<void> {
    if (setup) {
      auto ready = setup(app);
      if (!ready) return ready;
    }
    app.runtime().after(limit, [&app, timed_out] {
      *timed_out = true;
      app.exit(2);
    });
    return {};
  };
  ShellRun run{shell.build(std::move(builder), std::move(context))};
  if (!run.built) return run;
  run.code = shell.run([](shell::App&, shell::RunEvent) {});
  run.timed_out = *timed_out;
  return run;
}

}  // namespace vy::test_support
