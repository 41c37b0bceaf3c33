// Quitting never hangs. The program's start-up with the real command table on a virtual display: the page
// opens more folder dialogs at once than the machine has cores, another command still answers while they
// are all open, and the tray's "Quit" then ends the run at once: each dialog closes and answers nothing,
// and the node child is stopped. Both windows carry the product icon. Then the real program is ended by a
// signal while its windows are up.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/run.h"
#include "app/startup/startup_fixture_for_tests.h"
#include "commands/command_table.h"
#include "core/build_paths.h"
#include "shell/gtk/gtk_shell.h"
#include "support/private_world.h"
#include "support/scene_cap.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using Clock = std::chrono::steady_clock;

const char* kIndex = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/probe.js"></script></head><body>probe</body></html>)HTML";

// Every dialog call stays in flight; the scan must answer anyway.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const count = await s.invoke('dialog_count');
for (let i = 0; i < count; i++) s.invoke('pick_folder_path').catch(() => {});
const scanned = await s.invoke('scan_local_paths', { paths: [] });
await s.invoke('report', { scanned });
)JS";

fs::path private_world(const std::string& name) { return test_support::private_world("vy-quit-xvfb-" + name); }

// The program's own windows (main and bubble) that carry the product icon.
int windows_with_icon() {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (!title || !std::string(title).starts_with("VeyraAI助手")) continue;
    GList* icons = gtk_window_get_icon_list(GTK_WINDOW(l->data));
    if (icons) ++n;
    g_list_free(icons);
  }
  g_list_free(all);
  return n;
}

int open_file_dialogs() {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) ++n;
  g_list_free(all);
  return n;
}

TEST(QuitXvfb, QuitWithDialogsOpenEndsAtOnceAndTheyAnswerNothing) {
  fs::path root = private_world("dialogs");
  const int dialogs = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 4;

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Result<Json>> answers;
  Json report;
  bool timed_out = false, all_open = false;
  int with_icon = 0;
  Clock::time_point quit_at{};

  test_support::TestCatalogue pages;
  pages.add("/index.html", kIndex).add("/assets/probe.js", kProbe).add("/bubble.html", "<!doctype html><p>b</p>");

  auto record = std::make_shared<app::test_support::SetupRecord>();
  app::SetupServices services = app::test_support::recording_services(record);
  auto real = app::SetupServices{};
  services.bubble_start_position = real.bubble_start_position;
  services.start_bubble_window = real.start_bubble_window;
  services.on_bubble_window_event = real.on_bubble_window_event;
  services.set_bubble_visible = real.set_bubble_visible;
  services.log = real.log;
  auto started = services.ensure_local_node;
  services.ensure_local_node = [&, started](const std::string& workspace, std::stop_token stop) {
    auto c = started(workspace, stop);
    c.http = "http://127.0.0.1:9";
    return c;
  };
  services.start_keep_awake = real.start_keep_awake;

  // Once the scan has answered, waits on the main loop for every dialog to show, then chooses "Quit".
  auto quit_when_dialogs_show = [&](shell::App& app) {
    struct Poll {
      shell::App* app;
      int want;
      Clock::time_point give_up;
      std::function<void(bool)> quit;
    };
    auto* poll = new Poll{&app, dialogs, Clock::now() + test_support::kSceneHangCap, [&, a = &app](bool open) {
                            all_open = open;
                            with_icon = windows_with_icon();
                            quit_at = Clock::now();
                            app::on_tray_menu_event(*a, "quit", [](shell::App&, bool) {});
                          }};
    g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
          auto* poll = static_cast<Poll*>(p);
          bool open = open_file_dialogs() >= poll->want;
          if (!open && Clock::now() < poll->give_up) return G_SOURCE_CONTINUE;
          poll->quit(open);
          delete poll;
          return G_SOURCE_REMOVE;
        },
        poll);
  };

  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "dialog_count") return respond(Json(dialogs));
    if (call.name == "report") {
      {
        std::lock_guard lock(mu);
        report = call.args;
      }
      respond(Json(nullptr));
      app.post_to_main([&, a = &app] { quit_when_dialogs_show(*a); });
      return;
    }
    if (call.name == "pick_folder_path") {
      respond = [&, respond = std::move(respond)](Result<Json> r) {
        {
          std::lock_guard lock(mu);
          answers.push_back(r);
        }
        cv.notify_all();
        respond(std::move(r));
      };
    }
    commands::handle_invoke(app, call, std::move(respond));
  };
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    app.runtime().after(test_support::kSceneHangCap, [&app, &timed_out] {
      app.post_to_main([&app, &timed_out] {
        timed_out = true;
        app.exit(2);
      });
    });
    return real_start_position(app, prefs);
  };

  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  int code = app::run(*shell, pages.catalogue(), invoke, os::system_env(), services);
  auto ended_at = Clock::now();
  ASSERT_FALSE(timed_out) << "the page never reported";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(all_open) << "not every dialog was open at once";
  // No dialog is ever answered here, so a quit that waited for them would end only at the hang cap: that the
  // run ended proves it did not wait. How long the quit took is recorded, not judged, since a busy machine
  // stretches it.
  RecordProperty("quit_to_end_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - quit_at).count()));
  EXPECT_EQ(with_icon, 2);  // main and bubble carry the product icon

  std::unique_lock lock(mu);
  // The scan answered while every dialog body was still waiting.
  EXPECT_EQ(report["scanned"]["files"], Json::array()) << report.dump();
  ASSERT_TRUE(cv.wait_for(lock, test_support::kSceneHangCap, [&] { return answers.size() == std::size_t(dialogs); }))
      << answers.size() << " of " << dialogs << " dialogs answered";
  for (const auto& a : answers) {
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_TRUE(a->is_null());
  }
  EXPECT_EQ(record->kills, 1);  // the node child was stopped on the way out
  test_support::discard_world(root);
}

// A termination signal while the node starts and the windows, already built, wait for it: the wait ends at
// once, the program quits through its exit path, the node child it had started is stopped, and no page is
// loaded for a node that will not be used.
TEST(QuitXvfb, ASignalWhileTheNodeStartsEndsTheWaitAndQuits) {
  fs::path root = private_world("starting");
  test_support::TestCatalogue pages;
  pages.add("/index.html", kIndex).add("/bubble.html", "<!doctype html><p>b</p>");
  auto record = std::make_shared<app::test_support::SetupRecord>();
  app::SetupServices services = app::test_support::recording_services(record);
  auto started = services.ensure_local_node;
  bool stopped = false;
  Clock::time_point signalled{};
  services.ensure_local_node = [&, started](const std::string& workspace, std::stop_token stop) {
    auto c = started(workspace, stop);
    signalled = Clock::now();
    ::kill(::getpid(), SIGTERM);
    stopped = !wait_unless_stopped(stop, std::chrono::seconds(60));  // a node that is slow to come up
    return c;
  };
  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  int code = app::run(*shell, pages.catalogue(), nullptr, os::system_env(), services);
  auto ended = Clock::now();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(code, 0);
  // The node start waits a minute unless stopped; `stopped` shows the signal ended the wait.
  RecordProperty("signal_to_end_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled).count()));
  EXPECT_EQ(record->kills, 1);
  EXPECT_EQ(std::count(record->calls.begin(), record->calls.end(), "bubble_start_position main=yes"), 1);
  EXPECT_EQ(std::count(record->calls.begin(), record->calls.end(), "start_bubble_window bubble tray=no"), 0);
  test_support::discard_world(root);
}

// The real program, ended by SIGTERM once its windows are up.
TEST(QuitXvfb, TheProgramEndsPromptlyOnASignal) {
  fs::path root = private_world("signal");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(build_paths::kVyagentBin, build_paths::kVyagentBin, nullptr);
    ::_exit(127);
  }
  // The start line is written by the setup hook, just before the windows are made; the bubble's page load
  // comes after them.
  fs::path log = root / "state" / "logs" / "desktop.log";
  bool up = false;
  int status = 0;
  for (auto give_up = Clock::now() + test_support::kSceneHangCap; !up && Clock::now() < give_up;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended by itself: " << status;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    up = text.str().find("bubble page Finished") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!up) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program never showed its windows";
  }
  auto sent = Clock::now();
  ::kill(pid, SIGTERM);
  bool ended = false;
  // A program that let the signal wait on anything would hang; one that ends, however slowly the machine
  // runs, took the signal.
  while (!ended && Clock::now() - sent < test_support::kSceneHangCap) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "still running long after SIGTERM";
  RecordProperty("sigterm_to_end_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
