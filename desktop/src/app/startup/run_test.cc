#include "app/startup/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include "app/startup/startup_fixture_for_tests.h"
#include "files/offered_paths.h"
#include "node/reset.h"
#include "node/testing/fakes.h"
#include "app/states.h"
#include "shell/fake/fake_shell.h"

namespace vy::app {
namespace {

using test_support::CountingChild;

std::shared_ptr<const config::Catalogue> no_files() { return std::make_shared<config::Catalogue>(std::vector<config::WebFile>{}); }

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: the preferences read are kept in memory for the file they came from.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("vy-run-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    env_.set("VYAGENT_STATE_DIR", (dir_ / "state").string());
    env_.set("HOME", (dir_ / "home").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Start-up without a node, a keep-awake thread or bubble timers.
  int run_app(shell::fake::FakeShell& shell) {
    return run(shell, no_files(), nullptr, env_, test_support::recording_services(record_));
  }
  std::filesystem::path dir_;
  os::MapEnv env_;
  test_support::ProcessStateDir process_state_;
  std::shared_ptr<test_support::SetupRecord> record_ = std::make_shared<test_support::SetupRecord>();
};

TEST_F(RunTest, AssemblesPluginsInOrderAndRunsSetup) {
  shell::fake::FakeShell shell;
  int code = run_app(shell);
  EXPECT_EQ(code, 0);
  std::vector<shell::PluginKind> kinds;
  for (auto& p : shell.builder.plugins) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector{shell::PluginKind::SingleInstance, shell::PluginKind::Dialog,
                                shell::PluginKind::Notification, shell::PluginKind::Updater,
                                shell::PluginKind::Autostart}));
  EXPECT_NE(shell.app->fake_window("main"), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "home" / "VYAgent"));
}

// Files the user drops on a window are the page's to paste, as the clipboard's are; others are not.
TEST_F(RunTest, DroppedFilesBecomeThePagesToPaste) {
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  auto dropped = (dir_ / "dropped").string();
  EXPECT_FALSE(files::offered_paths().root_of(dropped, files::steady_now()));
  ASSERT_TRUE(shell.builder.files_dropped);
  shell.builder.files_dropped({dropped});
  EXPECT_EQ(files::offered_paths().root_of(dir_ / "dropped" / "inner.txt", files::steady_now()), dropped);
  EXPECT_FALSE(files::offered_paths().root_of(dir_ / "elsewhere", files::steady_now()));
}

TEST_F(RunTest, KeepAwakeFromThePreferencesStartsAtSetup) {
  std::filesystem::create_directories(dir_ / "state");
  std::ofstream(dir_ / "state" / "desktop.json") << R"({"keep_awake":true})";
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  EXPECT_NE(std::find(record_->calls.begin(), record_->calls.end(), "start_keep_awake"), record_->calls.end());
  EXPECT_TRUE(shell.app->states().get<KeepAwakeState>()->worker.has_value());
  on_run_event(*shell.app, shell::RunEvent::Exit);
  EXPECT_FALSE(shell.app->states().get<KeepAwakeState>()->worker.has_value());
}

TEST_F(RunTest, ABuildFailureIsFatal) {
  shell::fake::FakeShell shell;
  shell.fail_build = "no display";
  ::testing::internal::CaptureStderr();
  int code = run_app(shell);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(printed.find("error while building the VYAgent desktop app: no display"), std::string::npos);
  EXPECT_TRUE(record_->calls.empty()) << "no node started";
}

// The node starts as soon as the shell has won the single-instance claim, before the toolkit starts and
// before the setup hook runs; the hook keeps that node as if it had started it.
TEST_F(RunTest, TheNodeStartsAtTheClaimAndTheSetupHookKeepsIt) {
  shell::fake::FakeShell shell;
  shell.first_instance_resource_dir = "/opt/vyagent";
  auto services = test_support::recording_services(record_);
  std::promise<void> began;
  std::promise<void> answer;
  auto start = services.ensure_local_node;
  services.ensure_local_node = [&, start, release = answer.get_future().share()](const std::string& w,
                                                                                 std::stop_token stop) {
    began.set_value();
    release.wait();
    return start(w, std::move(stop));
  };
  ASSERT_EQ(run(shell, no_files(), nullptr, env_, services), 0);
  // Under way although no task of the run time (where the hook's worker waits) has run yet.
  began.get_future().wait();
  answer.set_value();
  shell.app->runtime_.run_all();
  shell.app->drain_main();
  EXPECT_EQ(std::count_if(record_->calls.begin(), record_->calls.end(),
                          [](const std::string& c) { return c.starts_with("ensure_local_node"); }),
            1);
  EXPECT_EQ(record_->resource_dir_seen_by_node, std::filesystem::path("/opt/vyagent"));
  auto node = shell.app->states().get<NodeProcessState>();
  EXPECT_NE(node->child, nullptr);
  EXPECT_EQ(node->http, "http://127.0.0.1:8787");
  EXPECT_NE(std::find_if(record_->log.begin(), record_->log.end(),
                         [](const std::string& l) { return l.starts_with("desktop shell start: http=http://127.0.0.1:8787"); }),
            record_->log.end());
  shell.app->exit(0);
  EXPECT_EQ(record_->kills, 1);
}

// The display cannot be opened after the claim: the node begun for this launch is ended, not left behind.
TEST_F(RunTest, ABuildFailureAfterTheClaimEndsTheNodeItBegan) {
  shell::fake::FakeShell shell;
  shell.fail_build_after_claim = "cannot open the display";
  ::testing::internal::CaptureStderr();
  int code = run_app(shell);
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(printed.find("cannot open the display"), std::string::npos);
  EXPECT_EQ(record_->kills, 1);
}

TEST_F(RunTest, AFailedSetupStillStopsTheNodeItStarted) {
  // The tray fails after the node has started: the exit path must still end the node.
  shell::fake::FakeShell failing;
  auto services = test_support::recording_services(record_);
  auto fail_late = services.bubble_start_position;
  services.bubble_start_position = [&](shell::App& app, const DesktopPrefs& prefs) {
    static_cast<shell::fake::FakeApp&>(app).fail_tray = "no tray icon";
    return fail_late(app, prefs);
  };
  EXPECT_EQ(run(failing, no_files(), nullptr, env_, services), 0);  // the hook returns before the node answers
  failing.app->runtime_.run_all();
  failing.app->drain_main();
  EXPECT_EQ(record_->kills, 1);
  EXPECT_EQ(failing.app->exit_code, 101);
  EXPECT_TRUE(failing.app->runtime().stop_requested());
}

TEST_F(RunTest, SecondLaunchBringsTheMainWindowForward) {
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  auto* main = shell.app->fake_window("main");
  main->calls.clear();
  shell.builder.plugins[0].on_second_instance(*shell.app, {}, "/");
  EXPECT_EQ(main->calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST_F(RunTest, ExitKillsTheNodeChildAndJoinsTheWorkerOnce) {
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  auto& app = *shell.app;
  int kills = 0;
  app.states().get<NodeProcessState>()->child = std::make_unique<CountingChild>(&kills);
  auto stop = std::make_shared<KeepAwakeStop>();
  bool worker_ended = false;
  app.states().get<KeepAwakeState>()->worker = KeepAwakeWorker{stop, std::thread([stop, &worker_ended] {
    std::unique_lock lock(stop->mu);
    stop->wake.wait(lock, [&] { return stop->stop.load(); });
    worker_ended = true;
  })};

  app.exit(0);  // ExitRequested, then Exit
  EXPECT_EQ(kills, 1);
  EXPECT_TRUE(worker_ended);
  EXPECT_EQ(app.states().get<NodeProcessState>()->child, nullptr);
  EXPECT_FALSE(app.states().get<KeepAwakeState>()->worker.has_value());
  EXPECT_EQ(app.exit_code, 0);
}

// A data reset starts a new node child while the program may be quitting: whichever comes first, the exit
// path ends that child (a quit during the reset makes the reset end it; a reset asked for after the quit
// starts nothing).
TEST_F(RunTest, ExitEndsTheChildOfAResetWhicheverComesFirst) {
  for (const char* order : {"quit while the reset starts its node", "quit after the reset", "reset after the quit"}) {
    SCOPED_TRACE(order);
    shell::fake::FakeShell shell;
    ASSERT_EQ(run_app(shell), 0);
    auto& app = *shell.app;
    auto server = app.states().get<NodeProcessState>();
    node::testing::Sandbox box;
    box.spawned_nodes(true);
    std::promise<void> spawned;
    bool during = std::string(order).starts_with("quit while");
    auto started = box.runner.spawn_handler();
    box.runner.on_spawn([&](const os::SpawnRequest& req) {
      auto child = started(req);
      if (during) {
        spawned.set_value();
        // The quit arrives while the new node comes up.
        while (!app.runtime().stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return child;
    });
    node::Deps deps = box.deps();
    deps.stop = app.runtime().stop_token();

    Result<nlohmann::json> answer = err("not run");
    if (std::string(order) == "reset after the quit") {
      app.exit(0);
      answer = node::reset_node_data(deps, *server, "/ws");
      EXPECT_FALSE(answer.ok());
      EXPECT_TRUE(box.runner.children().empty()) << "no node started";
      continue;
    }
    std::thread reset([&] { answer = node::reset_node_data(deps, *server, "/ws"); });
    if (during) spawned.get_future().wait();
    else reset.join();
    app.exit(0);  // takes the node state's start lock: waits for a reset under way
    if (reset.joinable()) reset.join();
    auto children = box.runner.children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(children[0]->killed);
    EXPECT_EQ(server->child, nullptr);
    EXPECT_EQ(answer.ok(), !during);
  }
}

TEST_F(RunTest, OtherRunEventsAndEmptyStatesDoNothing) {
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  int kills = 0;
  shell.app->states().get<NodeProcessState>()->child = std::make_unique<CountingChild>(&kills);
  on_run_event(*shell.app, shell::RunEvent::Ready);
  EXPECT_EQ(kills, 0);
}

TEST_F(RunTest, ClosingTheMainWindowHidesIt) {
  shell::fake::FakeShell shell;
  ASSERT_EQ(run_app(shell), 0);
  auto* main = shell.app->fake_window("main");
  shell::WindowEvent close;
  close.kind = shell::WindowEvent::Kind::CloseRequested;
  EXPECT_TRUE(main->fire(close));
  EXPECT_FALSE(main->visible);
}

}  // namespace
}  // namespace vy::app
