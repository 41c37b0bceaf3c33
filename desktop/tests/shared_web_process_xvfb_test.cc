// Two windows of the real shell share one web process (the second view is related to the first), and yet
// each page keeps what is its own: its init script, its window label on every call, its policy, and no
// handle on the other page's window by name.
#include <gtest/gtest.h>

#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "shell/gtk/gtk_shell.h"
#include "support/scene_cap.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

// Each page reports its own globals and whether its policy lets an inline event handler run. The bubble
// names its window; the main page then asks for a window by that name, which must not be the bubble's.
const char* kBubble = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/bubble.js"></script></head><body>bubble</body></html>)HTML";
const char* kBubbleProbe = R"JS(
window.name = 'vy-shared-process-probe';
const s = window.__VY_SHELL__;
await s.invoke('report', { who: window.__VY_WHO__ ?? null, other: window.__VY_OTHER__ ?? null });
)JS";
const char* kMain = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/main.js"></script></head><body>main</body></html>)HTML";
const char* kMainProbe = R"JS(
const s = window.__VY_SHELL__;
await s.invoke('bubble_named');
let reached = null;
try {
  const w = window.open('', 'vy-shared-process-probe');
  reached = w ? (w.__VY_WHO__ ?? 'another window') : null;
} catch (e) { reached = null; }
await s.invoke('report', { who: window.__VY_WHO__ ?? null, other: window.__VY_OTHER__ ?? null, reached });
)JS";

// The web processes among this test's descendants.
int web_processes_below(pid_t root) {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::string comm;
    std::ifstream(std::string("/proc/") + e->d_name + "/comm") >> comm;
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;
    for (pid_t p = pid; p > 1;) {
      std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
      std::string line;
      std::getline(stat, line);
      auto after = line.rfind(')');
      if (after == std::string::npos) break;
      char state = 0;
      int parent = 0;
      if (std::sscanf(line.c_str() + after + 2, "%c %d", &state, &parent) != 2) break;
      if (parent == root) {
        ++count;
        break;
      }
      p = parent;
    }
  }
  closedir(proc);
  return count;
}

TEST(SharedWebProcessXvfb, TwoWindowsShareOneProcessAndKeepTheirOwnPages) {
  test_support::TestCatalogue pages;
  pages.add("/main.html", kMain).add("/assets/main.js", kMainProbe);
  pages.add("/bubble.html", kBubble).add("/assets/bubble.js", kBubbleProbe);
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();

  shell::Json main_report, bubble_report;
  int processes = -1;
  bool bubble_reported = false;
  shell::Responder held_main;  // the main page waits until the bubble has named its window
  auto shell = shell::gtk::make_gtk_shell({::testing::TempDir() + "/vy-shared-process-web"});
  shell::Builder builder;
  builder.invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "bubble_named" && call.window == "main") {
      if (bubble_reported) return respond(shell::Json(nullptr));
      held_main = std::move(respond);
      return;
    }
    if (call.name == "report") {
      (call.window == "main" ? main_report : bubble_report) = call.args;
      respond(shell::Json(nullptr));
      if (call.window == "bubble") {
        bubble_reported = true;
        if (held_main) std::exchange(held_main, nullptr)(shell::Json(nullptr));
      }
      if (!main_report.is_null() && !bubble_report.is_null()) {
        // The engine may be starting or ending a process of its own at this moment (a busy machine shows one
        // for a while): the windows share one once the count settles, so it is read until it is one; only a
        // second process that lasts runs out half the scene's hang cap (the other half is the pages' own).
        struct Settle {
          shell::App* app;
          int* processes;
          std::chrono::steady_clock::time_point until;
        };
        auto* settle = new Settle{&app, &processes, std::chrono::steady_clock::now() + test_support::kSceneHangCap / 2};
        g_timeout_add(100, +[](gpointer p) -> gboolean {
          auto* s = static_cast<Settle*>(p);
          *s->processes = web_processes_below(::getpid());
          if (*s->processes != 1 && std::chrono::steady_clock::now() < s->until) return G_SOURCE_CONTINUE;
          s->app->exit(0);
          delete s;
          return G_SOURCE_REMOVE;
        }, settle);
      }
      return;
    }
    respond(err("unexpected " + call.name));
  };
  builder.setup = [&](shell::App& app) -> Result<void> {
    for (const char* label : {"main", "bubble"}) {
      shell::WindowSettings w;
      w.label = label;
      w.page = std::string(label) + ".html";
      w.title = label;
      w.size = {320, 240};
      w.init_script = std::string("window.__VY_WHO__=\"") + label + "\";";
      if (std::string(label) == "bubble") w.init_script += "window.__VY_OTHER__=1;";
      auto created = app.create_window(std::move(w));
      if (!created) return err(created.error());
    }
    return {};
  };
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context);
  ASSERT_TRUE(run.built.ok());
  ASSERT_FALSE(run.timed_out) << "a page never reported";
  EXPECT_EQ(processes, 1);
  EXPECT_EQ(main_report["who"], "main");
  EXPECT_TRUE(main_report["other"].is_null());
  EXPECT_TRUE(main_report["reached"].is_null()) << main_report.dump();
  EXPECT_EQ(bubble_report["who"], "bubble");
  EXPECT_EQ(bubble_report["other"], 1);
}

}  // namespace
}  // namespace vy
