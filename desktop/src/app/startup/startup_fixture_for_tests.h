// What the start-up tests share: a private state folder for the process (the setup hook logs and saves
// through the process environment) and setup services that record their calls instead of starting a
// node, a keep-awake thread or bubble timers. Test code only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/locations.h"
#include "app/startup/setup.h"
#include "app/temp_dir_for_tests.h"

namespace vy::app::test_support {

// Points VYAGENT_STATE_DIR and HOME at a fresh folder for as long as it lives.
class ProcessStateDir {
 public:
  ProcessStateDir() {
    ::setenv("VYAGENT_STATE_DIR", (dir_.path() / "state").c_str(), 1);
    ::setenv("HOME", (dir_.path() / "home").c_str(), 1);
  }
  ~ProcessStateDir() {
    ::unsetenv("VYAGENT_STATE_DIR");
    ::unsetenv("HOME");
  }
  std::filesystem::path path() const { return dir_.path(); }
  std::filesystem::path state() const { return dir_.path() / "state"; }

 private:
  TempDir dir_;
};

struct CountingChild : os::ChildProcess {
  int* kills;
  explicit CountingChild(int* k) : kills(k) {}
  int pid() const override { return 42; }
  void kill() override { ++*kills; }
};

// The calls the services saw, in order, and the log lines. The node is started on a thread of its own
// (see NodeFirst) while the main thread goes on, so calls are noted under a lock.
struct SetupRecord {
  void note(std::string call) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(call));
  }
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::vector<bool> bubble_visible_set;
  bool marker = false;
  std::string node_error;
  // The id the node's link status gives; none: not linked.
  std::optional<std::string> linked_id;
  int kills = 0;
  std::optional<std::filesystem::path> resource_dir_seen_by_node;
};

inline SetupServices recording_services(const std::shared_ptr<SetupRecord>& rec) {
  SetupServices s;
  s.check_pending_update = [rec](const std::string& version) -> std::optional<update::PendingUpdateMarker> {
    rec->note("check_pending_update " + version);
    if (!rec->marker) return std::nullopt;
    return update::PendingUpdateMarker{"9.9.9", "/old/vyagent", 1};
  };
  s.ensure_local_node = [rec](const std::string& workspace, std::stop_token) {
    rec->note("ensure_local_node " + workspace);
    rec->resource_dir_seen_by_node = sidecar_resource_dir();
    node::NodeConnection c;
    c.child = std::make_unique<CountingChild>(&rec->kills);
    c.http = "http://127.0.0.1:8787";
    c.data_dir = "/data/node";
    c.admin_key = "admin";
    c.tenant_key = "tenant";
    if (!rec->node_error.empty()) c.error = rec->node_error;
    return c;
  };
  s.local_node_id = [rec](const node::NodeConnection& c) -> std::optional<std::string> {
    rec->note("local_node_id " + c.http);
    return rec->linked_id;
  };
  s.start_keep_awake = [rec] {
    rec->note("start_keep_awake");
    auto stop = std::make_shared<KeepAwakeStop>();
    return KeepAwakeWorker{stop, std::thread([stop] {
                             std::unique_lock lock(stop->mu);
                             stop->wake.wait(lock, [&] { return stop->stop.load(); });
                           })};
  };
  s.log = [rec](std::string_view line) { rec->log.emplace_back(line); };
  s.bubble_start_position = [rec](shell::App& app, const DesktopPrefs&) {
    rec->note(std::string("bubble_start_position main=") + (app.window("main") ? "yes" : "no"));
    return shell::Point{100, 200};
  };
  s.place_bubble = [rec](shell::App& app, shell::Window& bubble, const DesktopPrefs&) {
    auto shown = [](shell::Window* w) { return w && w->is_visible().value_or(false) ? "shown" : "hidden"; };
    rec->note("place_bubble " + bubble.label() + " (" + shown(&bubble) + ") main=" + shown(app.window("main")));
  };
  s.start_bubble_window = [rec](shell::App& app, shell::Window& bubble) {
    rec->note("start_bubble_window " + bubble.label() + " tray=" + (app.tray() ? "yes" : "no"));
  };
  s.on_bubble_window_event = [rec](shell::App&, shell::WindowEvent&) { rec->note("bubble event"); };
  s.set_bubble_visible = [rec](shell::App&, bool visible) { rec->bubble_visible_set.push_back(visible); };
  return s;
}

}  // namespace vy::app::test_support
