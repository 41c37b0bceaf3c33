#include "bubble/bubble_window.h"

#include <gtest/gtest.h>

#include "bubble/bubble_commands.h"
#include "bubble/bubble_fixture_for_tests.h"

namespace vy::bubble {
namespace {

using shell::Point;
using shell::Rect;
using shell::fake::FakeWindow;
using test_support::monitor;

class BubbleWindowTest : public test_support::BubbleTest {
 protected:
  shell::fake::FakeWindow& make_main_on(Rect r) {
    shell::WindowSettings s;
    s.label = "main";
    s.position = Point{r.x, r.y};
    s.size = {r.width, r.height};
    EXPECT_TRUE(app.create_window(std::move(s)).ok());
    auto& w = *app.fake_window("main");
    place_on_monitor(w);
    return w;
  }
};

TEST_F(BubbleWindowTest, StartPositionFromSavedPlace) {
  struct Case {
    const char* name;
    std::vector<shell::Monitor> monitors;
    int32_t x, y;
    Point want;
    std::optional<Point> saved_again;
  };
  // A 2560-pixel panel at scale 1.5 has a work area that ends between two pixels.
  const auto fractional = std::vector{monitor("hidpi", {0, 0, 2560 / 1.5, 1440 / 1.5}, 1.5)};
  const Case cases[] = {
      {"on screen: kept, not saved", test_support::two_monitors(), 100, 200, {100, 200}, {}},
      {"on the second monitor: kept", test_support::two_monitors(), 3000, 900, {3000, 900}, {}},
      {"off every screen: into the primary, saved", test_support::two_monitors(), -5000, 9000, {0, 992}, Point{0, 992}},
      {"half off the second monitor's right edge: moved inward on it",
       test_support::two_monitors(),
       3830,
       500,
       {3792, 500},
       Point{3792, 500}},
      {"clamped to a fraction: placed exactly, saved rounded",
       fractional,
       5000,
       100,
       {2560 / 1.5 - 48, 100},
       Point{1659, 100}},
      {"no monitors: kept", {}, -5000, 9000, {-5000, 9000}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writes.clear();
    app.monitors_ = c.monitors;
    app::DesktopPrefs saved;
    saved.bubble_x = c.x;
    saved.bubble_y = c.y;
    auto p = bubble_start_position(app, saved);
    EXPECT_DOUBLE_EQ(p.x, c.want.x);
    EXPECT_DOUBLE_EQ(p.y, c.want.y);
    run_for(milliseconds(600));
    if (c.saved_again) {
      ASSERT_EQ(writes.size(), 1u);
      EXPECT_EQ(writes[0].bubble_x, int32_t(c.saved_again->x));
      EXPECT_EQ(writes[0].bubble_y, int32_t(c.saved_again->y));
    } else {
      EXPECT_TRUE(writes.empty());
    }
  }
}

TEST_F(BubbleWindowTest, StartPositionDefaultsToMainWindowsMonitor) {
  app::DesktopPrefs half;  // one coordinate alone counts as none
  half.bubble_x = 10;
  EXPECT_EQ(bubble_start_position(app, half).x, 1860);  // no main window: the primary monitor
  make_main_on({2100, 300, 1360, 900});
  auto p = bubble_start_position(app, half);
  EXPECT_DOUBLE_EQ(p.x, 1980 + 1860 - 60);
  EXPECT_DOUBLE_EQ(p.y, 200 + (1080 - 48) / 2.0);
  app.fake_window("main")->monitor.reset();  // its monitor unknown: the primary again
  EXPECT_DOUBLE_EQ(bubble_start_position(app, {}).y, 496);
  app.monitors_.clear();
  p = bubble_start_position(app, {});
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  run_for(milliseconds(600));
  EXPECT_TRUE(writes.empty());
}

// The windows are built while the main window is still hidden, so it has no monitor of its own yet: the
// bubble's first place is the primary monitor's. Once the main window shows on another monitor, a bubble
// the user never placed goes to that monitor; a saved place stays.
TEST_F(BubbleWindowTest, AnUnsavedBubbleFollowsTheMainWindowOnceItIsShown) {
  auto& main = make_main_on({2100, 300, 1360, 900});
  main.monitor.reset();
  auto& bubble = make_bubble({bubble_start_position(app, {}).x, 496, 48, 48}, 1, false);
  EXPECT_DOUBLE_EQ(bubble.rect.x, 1860);

  place_on_monitor(main);
  app::DesktopPrefs saved;
  saved.bubble_x = 100;
  saved.bubble_y = 200;
  place_unsaved_bubble(app, bubble, saved);
  EXPECT_DOUBLE_EQ(bubble.rect.x, 1860);

  place_unsaved_bubble(app, bubble, {});
  EXPECT_DOUBLE_EQ(bubble.rect.x, 1980 + 1860 - 60);
  EXPECT_DOUBLE_EQ(bubble.rect.y, 200 + (1080 - 48) / 2.0);
  EXPECT_TRUE(writes.empty());  // a default place is not saved
}

TEST_F(BubbleWindowTest, PanelAtTheBottomRightGrowsLeftAndUp) {
  auto& w = make_bubble({1872, 992, 48, 48});
  w.calls.clear();
  ASSERT_TRUE(bubble_set_layout(app, "panel").ok());
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_size", "set_position"}));
  EXPECT_EQ(w.rect.x, 1660);
  EXPECT_EQ(w.rect.y, 740);
  EXPECT_EQ(w.rect.width, 260);
  EXPECT_EQ(w.rect.height, 300);
  EXPECT_EQ(state->rect.get(), (BubbleRect{1660, 740, 260, 300}));
  EXPECT_TRUE(bubble_recently_laid_out(*state));
  run_for(milliseconds(150));
  EXPECT_FALSE(bubble_recently_laid_out(*state));

  // Collapsing again puts the ball at the panel's top-right corner.
  ASSERT_TRUE(bubble_set_layout(app, "collapsed").ok());
  EXPECT_EQ(state->rect.get(), (BubbleRect{1872, 740, 48, 48}));
}

TEST_F(BubbleWindowTest, SameLayoutDoesNothing) {
  auto& w = make_bubble({500, 500, 48, 48});
  w.calls.clear();
  for (const char* layout : {"collapsed", "Panel", "unknown", ""}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(bubble_set_layout(app, layout).ok());
  }
  w.rect.width = 48.4;  // within half a pixel of the layout
  ASSERT_TRUE(bubble_set_layout(app, "collapsed").ok());
  EXPECT_TRUE(w.calls.empty());
  EXPECT_FALSE(state->layout_at.get().has_value());
}

// Right after a resize the toolkit may still report the old geometry: within 150 ms the remembered
// rectangle counts, later the window's own.
TEST_F(BubbleWindowTest, RecentLayoutTrustsTheRememberedRectangle) {
  for (int wait_ms : {100, 200}) {
    SCOPED_TRACE(wait_ms);
    app.windows.clear();
    auto& w = make_bubble({1872, 992, 48, 48});
    ASSERT_TRUE(bubble_set_layout(app, "panel").ok());
    w.rect = {1872, 992, 48, 48};  // not yet applied by the toolkit
    run_for(milliseconds(wait_ms));
    ASSERT_TRUE(bubble_set_layout(app, "toast").ok());
    if (wait_ms < 150)
      EXPECT_EQ(state->rect.get(), (BubbleRect{1660, 740, 260, 60}));
    else
      EXPECT_EQ(state->rect.get(), (BubbleRect{1660, 980, 260, 60}));
  }
}

TEST_F(BubbleWindowTest, SetLayoutIsIgnoredWhileDraggingAndNeedsTheBubble) {
  EXPECT_EQ(bubble_set_layout(app, "panel").error(), "bubble window unavailable");
  auto& w = make_bubble({500, 500, 48, 48});
  ASSERT_TRUE(bubble_drag(app).value());
  w.calls.clear();
  EXPECT_TRUE(bubble_set_layout(app, "panel").ok());
  EXPECT_TRUE(w.calls.empty());
  EXPECT_EQ(w.rect.width, 48);
}

TEST_F(BubbleWindowTest, SettlesAt400msOnTheMainThread) {
  // The toolkit placed the ball half off the right edge.
  auto& w = make_bubble({1900, 500, 48, 48});
  w.calls.clear();
  clock->advance(milliseconds(399));
  app.drain_main();
  EXPECT_TRUE(w.calls.empty());
  clock->advance(milliseconds(1));
  EXPECT_TRUE(w.calls.empty()) << "the timer must not touch the window from a worker";
  app.drain_main();
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_size", "set_position"}));
  EXPECT_EQ(w.rect.x, 1872);
  EXPECT_EQ(state->rect.get(), (BubbleRect{1872, 500, 48, 48}));
}

TEST_F(BubbleWindowTest, SettlingLeavesAnOpenPanelAlone) {
  auto& w = make_bubble({1000, 500, 48, 48});
  ASSERT_TRUE(bubble_set_layout(app, "panel").ok());
  w.calls.clear();
  run_for(milliseconds(500));
  EXPECT_TRUE(w.calls.empty());
  EXPECT_EQ(w.rect.width, 260);
}

TEST_F(BubbleWindowTest, LogsGeometryAt800ms) {
  make_bubble({3000, 900, 48, 48}, 2);
  run_for(milliseconds(790));
  EXPECT_TRUE(log.empty());
  run_for(milliseconds(20));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "bubble window: visible=true position=(6000, 1800) size=96x96 scale=2 monitor=\"right\" (1980, 200) "
            "1860x1080");
  app.fake_window("bubble")->monitor.reset();
  EXPECT_TRUE(describe_bubble_window(*app.fake_window("bubble")).ends_with(" scale=2 monitor=none"));
}

TEST_F(BubbleWindowTest, ShowingMovesAStrayBubbleBackAndEveryChangeIsSaved) {
  set_bubble_visible(app, false);  // no bubble window yet: the choice is still kept
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_FALSE(writes[0].bubble_visible);

  auto& w = make_bubble({5000, 5000, 48, 48});  // a monitor was unplugged while it was hidden
  w.visible = false;
  w.calls.clear();
  set_bubble_visible(app, true);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_position", "show"}));
  EXPECT_EQ(state->rect.get(), (BubbleRect{1872, 992, 48, 48}));
  EXPECT_TRUE(w.visible);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_TRUE(writes[1].bubble_visible);

  w.calls.clear();
  set_bubble_visible(app, true);  // already inside: just shown
  EXPECT_EQ(w.calls, (std::vector<std::string>{"show"}));
  set_bubble_visible(app, false);
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(writes.back().bubble_visible);
}

TEST_F(BubbleWindowTest, CloseRequestHidesAndRemembers) {
  auto& w = make_bubble({500, 500, 48, 48});
  EXPECT_TRUE(w.fire(shell::WindowEvent{shell::WindowEvent::Kind::CloseRequested, {}, {}, false}));
  EXPECT_FALSE(w.visible);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_FALSE(writes[0].bubble_visible);
}

}  // namespace
}  // namespace vy::bubble
