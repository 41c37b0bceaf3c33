// A fake application wired to the command table, with the other areas' bodies replaced by recorders and
// the state folder, home and install folders pointed into a fresh temporary folder. Test code only
// (header-only, and free of GoogleTest so that the fuzz target can use it too).
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/states.h"
#include "app/temp_dir_for_tests.h"
#include "commands/command_table.h"
#include "shell/fake/fake_shell.h"

namespace vy::commands::test_support {

// Sets process environment variables for its lifetime and puts the old values back afterwards.
class ScopedEnv {
 public:
  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }
  ~ScopedEnv() {
    for (auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  void remember(const std::string& name) {
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A keep-awake worker that holds nothing: a thread that waits for its stop flag.
inline app::KeepAwakeWorker idle_keep_awake_worker() {
  app::KeepAwakeWorker w;
  w.stop = std::make_shared<app::KeepAwakeStop>();
  w.thread = std::thread([stop = w.stop] {
    std::unique_lock lock(stop->mu);
    stop->wake.wait(lock, [&] { return stop->stop.load(); });
  });
  return w;
}

// What the recorders saw, one line per call ("bubble_set_layout panel", "start_window_drag bubble", ...).
struct Recorded {
  std::mutex mu;
  std::vector<std::string> calls;
  int keep_awake_starts = 0;
  void add(std::string line) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(line));
  }
};

// Bodies of the other areas that record their calls and answer fixed values.
inline OtherAreas recording_areas(std::shared_ptr<Recorded> rec) {
  OtherAreas a;
  a.bubble_drag = [rec](shell::App&) -> Result<bool> {
    rec->add("bubble_drag");
    return true;
  };
  a.bubble_set_layout = [rec](shell::App&, const std::string& layout) -> Result<void> {
    rec->add("bubble_set_layout " + layout);
    if (layout == "refuse") return err("the window refused");
    return {};
  };
  a.start_window_drag = [rec](shell::App&, const std::string& label) -> Result<bool> {
    rec->add("start_window_drag " + label);
    return label == "bubble";
  };
  a.check_for_update = [rec](shell::App&) -> Result<shell::Json> {
    rec->add("check_for_update");
    return shell::Json{{"version", "9.9.9"}, {"notes", "n"}};
  };
  a.download_update = [rec](shell::App&, app::PendingUpdateState& p) -> Result<shell::Json> {
    rec->add("download_update " + std::to_string(p.generation));
    return shell::Json(nullptr);
  };
  a.install_update = [rec](shell::App&, app::PendingUpdateState&) -> Result<shell::Json> {
    rec->add("install_update");
    return err("安装失败");
  };
  a.check_pending_update = [rec](const std::string& version) -> std::optional<PendingUpdateMarker> {
    rec->add("check_pending_update " + version);
    return std::nullopt;
  };
  a.reset_node_data = [rec](app::NodeProcessState&, std::stop_token) -> Result<NodeServiceInfo> {
    rec->add("reset_node_data");
    return NodeServiceInfo{"http://127.0.0.1:8787", "admin", ""};
  };
  a.get_local_node = [rec](app::NodeProcessState&, bool start, std::stop_token) -> Result<NodeServiceInfo> {
    rec->add(std::string("get_local_node ") + (start ? "start" : "peek"));
    return NodeServiceInfo{"http://127.0.0.1:8787", "admin", "tenant"};
  };
  a.apply_workspace_to_service = [rec](const std::string& workspace, std::stop_token) {
    rec->add("apply_workspace " + workspace);
  };
  a.node_data_dir = [] { return std::string("/data/vyagent"); };
  a.start_keep_awake = [rec] {
    {
      std::lock_guard lock(rec->mu);
      ++rec->keep_awake_starts;
    }
    return idle_keep_awake_worker();
  };
  a.show_main_window = [rec](shell::App& app) {
    rec->add("show_main_window");
    if (auto* w = app.window("main")) (void)w->show();
  };
  a.current_exe_path = [] { return std::string("/opt/vyagent/vyagent"); };
  a.find_legacy_installs = [] { return std::vector<std::string>{}; };
  return a;
}

inline std::shared_ptr<const config::AppContext> test_context() {
  auto ctx = std::make_shared<config::AppContext>();
  ctx->package.name = "VeyraAI助手";
  ctx->package.version = "0.3.25";
  return ctx;
}

// A fake app whose page calls go through handle_invoke with recording areas. The four states are
// managed unless `manage_states` is false. The environment points into `dir`.
class CommandRig {
 public:
  explicit CommandRig(bool manage_states = true)
      : recorded(std::make_shared<Recorded>()),
        areas(recording_areas(recorded)),
        app(test_context(), [this](shell::App& a, const shell::CommandCall& c, shell::Responder r) {
          handle_invoke(a, c, std::move(r), areas);
        }) {
    env.set("VYAGENT_STATE_DIR", (dir.path() / "state").string());
    env.set("HOME", (dir.path() / "home").string());
    env.unset("USERPROFILE");
    env.unset("LOCALAPPDATA");
    env.unset("APPDATA");
    if (manage_states) {
      app.states().manage(std::make_shared<app::NodeProcessState>());
      app.states().manage(keep_awake);
      app.states().manage(pending);
      app.states().manage(gateways);
    }
    for (const char* label : {"main", "bubble"}) {
      shell::WindowSettings s;
      s.label = label;
      s.page = std::string(label) + ".html";
      (void)app.create_window(std::move(s));
    }
  }

  ~CommandRig() {
    // A worker left running would end the process when its thread is destroyed.
    std::lock_guard lock(keep_awake->mu);
    if (keep_awake->worker) keep_awake->worker->stop_and_join();
  }

  // The value a page call answered; a rejection (or no answer) comes back as a text saying so, so that a
  // comparison shows it.
  shell::Json value(const std::string& window, const std::string& name, shell::Json args = shell::Json::object()) {
    auto answer = app.call(window, name, std::move(args));
    if (!answer) return "<no answer>";
    if (!answer->ok()) return "<rejected> " + answer->error();
    return answer->value();
  }

  // Calls handle_invoke directly and answers what was answered before it returned (sync commands).
  std::optional<Result<shell::Json>> invoke_now(const std::string& name, shell::Json args = shell::Json::object(),
                                                const std::string& window = "main") {
    auto answer = std::make_shared<std::optional<Result<shell::Json>>>();
    shell::CommandCall call{name, std::move(args), window, "vyagent://localhost", true};
    handle_invoke(
        app, call, [answer](Result<shell::Json> r) { answer->emplace(std::move(r)); }, areas);
    last_answer = answer;
    return *answer;
  }
  // The answer that a later run of the spawned tasks gave to the last invoke_now.
  std::optional<Result<shell::Json>> run_tasks() {
    app.runtime_.run_all();
    app.drain_main();
    return *last_answer;
  }

  app::test_support::TempDir dir;
  ScopedEnv env;
  std::shared_ptr<Recorded> recorded;
  OtherAreas areas;
  std::shared_ptr<app::KeepAwakeState> keep_awake = std::make_shared<app::KeepAwakeState>();
  std::shared_ptr<app::PendingUpdateState> pending = std::make_shared<app::PendingUpdateState>();
  std::shared_ptr<app::HubGatewayState> gateways = std::make_shared<app::HubGatewayState>();
  shell::fake::FakeApp app;
  std::shared_ptr<std::optional<Result<shell::Json>>> last_answer;
};

}  // namespace vy::commands::test_support
