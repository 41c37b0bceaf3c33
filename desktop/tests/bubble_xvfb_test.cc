// The real bubble window on a virtual display: it starts where the saved position is clamped to, takes
// each layout's size at each corner of the screen, and never leaves the screen. Without a window manager
// the work area is the whole screen (1600×1000 here).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bubble/bubble_commands.h"
#include "bubble/bubble_geometry.h"
#include "bubble/bubble_screen.h"
#include "bubble/bubble_state.h"
#include "bubble/bubble_window.h"
#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

using bubble::BubbleRect;

const char* kBubblePage =
    "<!doctype html><html><body style=\"margin:0;background:transparent\">"
    "<div style=\"width:48px;height:48px;border-radius:24px;background:#36c\"></div></body></html>";

shell::WindowSettings bubble_settings(shell::App& app, shell::Point position) {
  shell::WindowSettings s;
  s.label = "bubble";
  s.page = "bubble.html";
  s.title = "VeyraAI助手 · 任务球";
  s.size = {48, 48};
  s.min_size = shell::Size{1, 1};
  s.position = position;
  s.resizable = false;
  s.decorations = false;
  s.transparent = true;
  s.always_on_top = true;
  s.shadow = false;
  s.skip_taskbar = true;
  s.focused = false;
  s.on_event = [&app](shell::WindowEvent& e) { bubble::on_bubble_window_event(app, e); };
  return s;
}

TEST(BubbleXvfb, LayoutsTakeTheirSizeAndStayOnScreen) {
  test_support::TestCatalogue pages;
  pages.add("/bubble.html", kBubblePage);
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();
  auto shell = shell::gtk::make_gtk_shell({::testing::TempDir() + "/vy-bubble-web"});

  // Touched on the main thread only.
  std::vector<std::string> failures;
  std::vector<std::string> log_lines;
  std::optional<shell::Point> start;
  std::vector<shell::Monitor> monitors;
  int checks = 0;
  std::atomic<int> prefs_writes{0};

  const shell::Rect screen{0, 0, 1600, 1000};
  // Whether the bubble shows `layout` inside the screen where the bubble logic asked for it. The toolkit applies
  // a resize or move on its own time (seconds on a busy machine), so a check is asked again until it holds;
  // only the `last` asking, once a minute has passed, records what was on screen as a failure.
  auto check = [&](shell::App& app, const char* layout, const std::string& where, bool last) {
    auto* w = app.window("bubble");
    auto r = bubble::window_logical_rect(*w);
    auto want = bubble::layout_size(layout);
    auto asked = bubble::bubble_state(app).rect.get();
    bool ok = r.w == want.width && r.h == want.height && bubble::lies_inside(r, screen) && asked && *asked == r;
    if (!ok && !last) return false;
    ++checks;
    if (!ok)
      failures.push_back(where + " " + layout + ": got " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                         std::to_string(r.w) + "x" + std::to_string(r.h));
    return true;
  };

  // Each step waits for what the step before asked to show, then asks for the next layout or place. A step
  // answers false while it still waits.
  std::vector<std::function<bool(shell::App&, bool last)>> steps;
  const std::pair<const char*, shell::Point> corners[] = {
      {"top-left", {0, 0}}, {"top-right", {1552, 0}}, {"bottom-left", {0, 952}}, {"bottom-right", {1552, 952}}};
  for (const auto& [name, corner] : corners) {
    std::string where = name;
    steps.push_back([corner](shell::App& app, bool) {
      (void)bubble::bubble_set_layout(app, "collapsed");
      (void)app.window("bubble")->set_position(corner);
      return true;
    });
    const std::pair<const char*, const char*> shown_then_next[] = {
        {"collapsed", "panel"}, {"panel", "toast"}, {"toast", "collapsed"}, {"collapsed", nullptr}};
    for (auto [shown, next] : shown_then_next) {
      std::string label = next ? where : where + " again";
      steps.push_back([&check, label, shown, next](shell::App& app, bool last) {
        if (!check(app, shown, label, last)) return false;
        if (next) (void)bubble::bubble_set_layout(app, next);
        return true;
      });
    }
  }

  using Clock = std::chrono::steady_clock;
  std::function<void(shell::App&, size_t, Clock::time_point)> run_step = [&](shell::App& app, size_t i,
                                                                            Clock::time_point since) {
    app.runtime().after(std::chrono::milliseconds(50), [&app, &run_step, &steps, i, since] {
      app.post_to_main([&app, &run_step, &steps, i, since] {
        if (i == steps.size()) return app.exit(0);
        bool last = Clock::now() - since > std::chrono::minutes(1);
        if (steps[i](app, last))
          run_step(app, i + 1, Clock::now());
        else
          run_step(app, i, since);
      });
    });
  };

  shell::Builder builder;
  builder.invoke = [](shell::App&, const shell::CommandCall& call, shell::Responder respond) {
    respond(err("unexpected " + call.name));
  };
  builder.setup = [&](shell::App& app) -> Result<void> {
    bubble::use_bubble_services(app,
                                bubble::BubbleServices{
                                    bubble::make_runtime_clock(app.runtime()),
                                    [&prefs_writes](const bubble::PrefsChange&) { ++prefs_writes; },
                                    [&app, &log_lines](std::string_view line) {
                                      app.post_to_main([&log_lines, l = std::string(line)] { log_lines.push_back(l); });
                                    },
                                });
    monitors = app.monitors();
    app::DesktopPrefs prefs;
    prefs.bubble_x = 5000;  // saved on a monitor that is gone
    prefs.bubble_y = -300;
    start = bubble::bubble_start_position(app, prefs);
    auto w = app.create_window(bubble_settings(app, *start));
    if (!w) return err(w.error());
    bubble::start_bubble_window(app, **w);
    // Past the start-up tasks (400 and 800 ms), then the layout steps.
    app.runtime().after(std::chrono::milliseconds(1000),
                        [&app, &run_step] { app.post_to_main([&app, &run_step] { run_step(app, 0, Clock::now()); }); });
    return {};
  };
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context);
  ASSERT_TRUE(run.built.ok());
  ASSERT_FALSE(run.timed_out) << "the steps never finished";
  EXPECT_EQ(run.code, 0);

  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].work_area.width, 1600);
  EXPECT_EQ(monitors[0].work_area.height, 1000);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->x, 1552);
  EXPECT_EQ(start->y, 0);
  ASSERT_FALSE(log_lines.empty());
  EXPECT_TRUE(log_lines[0].starts_with("bubble window: visible=true position=(1552, 0) size=48x48 scale=1 monitor="))
      << log_lines[0];
  EXPECT_EQ(checks, 16);
  for (const auto& f : failures) ADD_FAILURE() << f;
  EXPECT_GE(prefs_writes.load(), 1) << "the clamped start position is saved again";
}

}  // namespace
}  // namespace vy
