// A fake application with a fake clock, recorded preference writes and log lines, and monitor tables for
// the bubble's tests. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bubble/bubble_state.h"
#include "bubble/bubble_window.h"
#include "bubble/fake_clock_for_tests.h"
#include "shell/fake/fake_shell.h"

namespace vy::bubble::test_support {

using shell::Monitor;
using shell::Rect;

// A monitor whose work area lacks a 40-pixel task bar at the bottom.
inline Monitor monitor(std::string name, Rect bounds, double scale = 1) {
  return Monitor{std::move(name), bounds, Rect{bounds.x, bounds.y, bounds.width, bounds.height - 40}, scale};
}

// Left: 1920×1080 at scale 1, primary. Right: a 4K panel at scale 2, 1920×1080 logical, with its task bar
// on the left (work area starts 60 pixels in), 200 pixels lower.
inline std::vector<Monitor> two_monitors() {
  return {monitor("left", {0, 0, 1920, 1080}), Monitor{"right", {1920, 200, 1920, 1080}, {1980, 200, 1860, 1080}, 2}};
}

class BubbleTest : public ::testing::Test {
 protected:
  BubbleTest() : app(std::make_shared<config::AppContext>(), nullptr) {
    state = &use_bubble_services(app, BubbleServices{clock,
                                                     [this](const PrefsChange& change) {
                                                       change(prefs);
                                                       writes.push_back(prefs);
                                                     },
                                                     [this](std::string_view line) { log.emplace_back(line); }});
    app.monitors_ = two_monitors();
  }

  // A bubble window at `r` (logical) on a monitor of the table, as start-up would create it.
  shell::fake::FakeWindow& make_bubble(Rect r, double scale = 1, bool started = true) {
    shell::WindowSettings s;
    s.label = "bubble";
    s.page = "bubble.html";
    s.size = {r.width, r.height};
    s.position = shell::Point{r.x, r.y};
    s.resizable = false;
    s.on_event = [this](shell::WindowEvent& e) { on_bubble_window_event(app, e); };
    EXPECT_TRUE(app.create_window(std::move(s)).ok());
    auto& w = *app.fake_window("bubble");
    w.scale = scale;
    place_on_monitor(w);
    if (started) start_bubble_window(app, w);
    return w;
  }

  // The fake window's monitor follows its top-left corner, as the toolkit's would.
  void place_on_monitor(shell::fake::FakeWindow& w) { w.monitor = app.monitor_at({w.rect.x, w.rect.y}); }

  // A move as the toolkit reports it: the new outer position in physical pixels.
  void move_to(shell::fake::FakeWindow& w, double x, double y) {
    w.rect.x = x;
    w.rect.y = y;
    place_on_monitor(w);
    w.fire(shell::WindowEvent{shell::WindowEvent::Kind::Moved, {x * w.scale, y * w.scale}, {}, false});
  }

  // Lets time pass in 10 ms steps, running the main thread's queue after each step.
  void run_for(milliseconds d) {
    for (milliseconds t{0}; t < d; t += milliseconds(10)) {
      clock->advance(milliseconds(10));
      app.drain_main();
    }
  }

  int count_emitted(const std::string& event) const {
    int n = 0;
    for (auto& e : app.emitted) n += e.event == event;
    return n;
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  shell::fake::FakeApp app;
  BubbleState* state = nullptr;
  app::DesktopPrefs prefs;
  std::vector<app::DesktopPrefs> writes;
  std::vector<std::string> log;
};

}  // namespace vy::bubble::test_support
