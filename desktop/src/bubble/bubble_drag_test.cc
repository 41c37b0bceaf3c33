#include "bubble/bubble_drag.h"

#include <gtest/gtest.h>

#include "bubble/bubble_commands.h"
#include "bubble/bubble_fixture_for_tests.h"

namespace vy::bubble {
namespace {

using shell::fake::FakeWindow;

class BubbleDragTest : public test_support::BubbleTest {
 protected:
  bool drag() { return bubble_drag(app).value(); }
  // Moves the bubble through `points`, one frame every 20 ms.
  void drag_through(FakeWindow& w, std::initializer_list<shell::Point> points) {
    for (auto p : points) {
      move_to(w, p.x, p.y);
      run_for(milliseconds(20));
    }
  }
  bool busy() const { return state->dragging.load(); }
};

TEST_F(BubbleDragTest, DragEndsAfterQuietAndIsSavedOnce) {
  auto& w = make_bubble({3000, 500, 48, 48}, 2);  // on the scale-2 monitor
  ASSERT_TRUE(drag());
  EXPECT_EQ(w.calls.back(), "start_dragging");
  drag_through(w, {{3010, 505}, {3040, 520}, {3100, 560}});
  EXPECT_TRUE(busy());
  EXPECT_EQ(state->rect.get(), (BubbleRect{3100, 560, 48, 48}));  // physical positions read back as logical
  EXPECT_TRUE(writes.empty()) << "no file work during a drag";

  // The last move came at 40 ms; the watchdog pass at 480 ms sees 440 ms of quiet.
  run_for(milliseconds(400));
  EXPECT_TRUE(busy());
  run_for(milliseconds(20));
  EXPECT_FALSE(busy());
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
  EXPECT_EQ(app.emitted.back().target, "*");
  EXPECT_TRUE(app.emitted.back().payload.is_null());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "bubble drag: 3 frames / 480ms, max_step=72.1px, corrections=0, from=(3000,500) to=(3100,560)");

  run_for(milliseconds(1000));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bubble_x, 3100);
  EXPECT_EQ(writes[0].bubble_y, 560);
  EXPECT_EQ(clock->pending(), 0u) << "watchdog and saver have ended";
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
}

// A mouse held down and moving for ever: the watchdog ends the drag after 15 seconds, and it does so
// through the main thread like every other window operation.
TEST_F(BubbleDragTest, WatchdogEndsALongDragOnTheMainThread) {
  auto& w = make_bubble({500, 500, 48, 48});
  run_for(milliseconds(1000));  // start-up tasks done
  log.clear();
  ASSERT_TRUE(drag());
  w.calls.clear();
  for (int i = 1; i <= 160; ++i) {  // a move every 100 ms for 16 s, main queue never run
    move_to(w, 500 + i % 7, 500);
    clock->advance(milliseconds(100));
  }
  EXPECT_TRUE(busy());
  EXPECT_EQ(count_emitted(kDragEndEvent), 0);
  EXPECT_TRUE(w.calls.empty()) << "no window operation from the watchdog's thread";
  EXPECT_EQ(clock->pending(), 0u) << "the watchdog ended after posting";
  EXPECT_EQ(app.drain_main(), 1);
  EXPECT_FALSE(busy());
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("bubble drag: 160 frames / 16000ms, ")) << log[0];
}

// When the main thread is slow to run the posted end, later passes post it again; it acts once.
TEST_F(BubbleDragTest, RepeatedFinishActsOnce) {
  auto& w = make_bubble({500, 500, 48, 48});
  run_for(milliseconds(1000));
  log.clear();
  ASSERT_TRUE(drag());
  move_to(w, 520, 500);
  clock->advance(milliseconds(1500));
  EXPECT_GE(app.drain_main(), 3);
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
  EXPECT_EQ(log.size(), 1u);
  run_for(milliseconds(1000));
  EXPECT_EQ(clock->pending(), 0u);
  EXPECT_EQ(writes.size(), 1u);
}

// The first drag's watchdog must neither end the second drag (its 15 seconds run out during the second
// one here) nor report anything of its own.
TEST_F(BubbleDragTest, SecondDragTakesOverFromTheFirst) {
  auto& w = make_bubble({500, 500, 48, 48});
  run_for(milliseconds(1000));
  log.clear();
  ASSERT_TRUE(drag());
  uint64_t first = state->drag_generation.load();
  for (int i = 1; i <= 149; ++i) {  // 14.9 s of moving
    move_to(w, 500 + i % 5, 500);
    run_for(milliseconds(100));
  }
  ASSERT_TRUE(drag());  // released and grabbed again before the first drag was noticed to end
  EXPECT_EQ(state->drag_generation.load(), first + 1);
  for (int i = 1; i <= 20; ++i) {  // 2 s more, past the first drag's 15 seconds
    move_to(w, 600 + i, 520);
    run_for(milliseconds(100));
  }
  EXPECT_TRUE(busy());
  EXPECT_EQ(count_emitted(kDragEndEvent), 0);
  run_for(milliseconds(1000));
  EXPECT_FALSE(busy());
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("bubble drag: 20 frames / ")) << log[0];
  EXPECT_TRUE(log[0].ends_with("from=(504,500) to=(620,520)")) << log[0];
  finish_bubble_drag(app, w, first);  // a late end of the first drag changes nothing
  EXPECT_EQ(count_emitted(kDragEndEvent), 1);
  EXPECT_EQ(clock->pending(), 0u) << "both watchdogs and the saver have ended";
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bubble_x, 620);
}

TEST_F(BubbleDragTest, DragOffTheEdgeIsPutBackUnderThePointer) {
  auto& w = make_bubble({1800, 500, 48, 48});
  run_for(milliseconds(1000));
  log.clear();
  ASSERT_TRUE(drag());
  app.cursor = shell::Point{1915, 520};
  w.calls.clear();
  move_to(w, 1900, 500);  // pokes 28 pixels past the left monitor, into the gap before the right one
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_position"}));
  EXPECT_EQ(w.rect.x, 1872);
  run_for(milliseconds(1000));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].find("corrections=1, from=(1800,500) to=(1900,500)") != std::string::npos) << log[0];
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bubble_x, 1872);
}

TEST_F(BubbleDragTest, EndOfDragClampsWhenTheMonitorIsGone) {
  auto& w = make_bubble({3000, 500, 48, 48}, 2);
  run_for(milliseconds(1000));
  log.clear();
  ASSERT_TRUE(drag());
  drag_through(w, {{3010, 500}});
  app.monitors_.resize(1);  // the right monitor is unplugged mid-drag
  w.calls.clear();
  run_for(milliseconds(1000));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_position"}));
  EXPECT_EQ(state->rect.get(), (BubbleRect{1872, 500, 48, 48}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].find("corrections=1") != std::string::npos) << log[0];
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bubble_x, 1872);
}

TEST_F(BubbleDragTest, DragThatCannotStartLeavesNoTrace) {
  struct Case {
    const char* name;
    shell::Rect window;
    std::optional<BubbleRect> remembered;
    bool refuse;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"the shell refuses", {500, 500, 48, 48}, {}, true, {"start_dragging"}},
      {"the panel is open: collapsed first",
       {500, 500, 260, 300},
       BubbleRect{500, 500, 260, 300},
       false,
       {"set_size", "set_position"}},
      {"not where it was put: moved back first",
       {500, 500, 48, 48},
       BubbleRect{300, 310, 48, 48},
       false,
       {"set_position"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.windows.clear();
    auto& w = make_bubble(c.window, 1, false);
    state->rect.set(c.remembered);
    w.refuse_drag = c.refuse;
    uint64_t generation = state->drag_generation.load();
    EXPECT_FALSE(drag());
    EXPECT_EQ(w.calls, c.calls);
    EXPECT_FALSE(busy());
    EXPECT_FALSE(state->drag.get().has_value());
    EXPECT_EQ(state->drag_generation.load(), generation + (c.refuse ? 2 : 0));
    run_for(milliseconds(1000));
    EXPECT_EQ(count_emitted(kDragEndEvent), 0);
    EXPECT_EQ(clock->pending(), 0u);
  }
  EXPECT_EQ(app.fake_window("bubble")->rect.x, 300);
  app.windows.clear();
  EXPECT_FALSE(drag()) << "no bubble window";
}

TEST_F(BubbleDragTest, QuickMovesAreWrittenOnceAfterTheyStop) {
  auto& w = make_bubble({500, 500, 48, 48});
  run_for(milliseconds(1000));
  for (int i = 1; i <= 20; ++i) {
    move_to(w, 500 + 10 * i, 500 + 0.5 * i);
    run_for(milliseconds(30));
  }
  // Last move at 570 ms into this loop's 600; written on the first saver tick 350 ms after it.
  int waited = 0;
  while (writes.empty() && waited < 1000) {
    run_for(milliseconds(10));
    waited += 10;
  }
  EXPECT_GE(waited + 30, 350);
  EXPECT_LE(waited + 30, 470);
  run_for(milliseconds(1000));
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bubble_x, 700);
  EXPECT_EQ(writes[0].bubble_y, 510);
  EXPECT_EQ(clock->pending(), 0u);

  move_to(w, 800, 600);  // a later move: a new saver writes it
  run_for(milliseconds(1000));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[1].bubble_x, 800);
}

TEST_F(BubbleDragTest, MovesOutsideDragsAreKeptInsideAndOnlyTheBallIsSaved) {
  auto& w = make_bubble({500, 500, 48, 48});
  run_for(milliseconds(1000));
  w.calls.clear();
  move_to(w, 500, 1030);  // into the task bar
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_position"}));
  EXPECT_EQ(state->rect.get(), (BubbleRect{500, 992, 48, 48}));
  run_for(milliseconds(1000));
  EXPECT_TRUE(writes.empty()) << "a correction is not saved; the move it causes is";

  ASSERT_TRUE(bubble_set_layout(app, "panel").ok());
  move_to(w, 288, 740);  // the toolkit reports the layout's own move
  run_for(milliseconds(200));
  move_to(w, 100, 100);  // the panel moved later
  run_for(milliseconds(1000));
  EXPECT_TRUE(writes.empty()) << "a panel's position is never saved";
  EXPECT_EQ(state->rect.get(), (BubbleRect{100, 100, 260, 300}));
}

TEST_F(BubbleDragTest, StartWindowDragAnswersWhetherTheShellAccepted) {
  auto& w = make_bubble({500, 500, 48, 48});
  EXPECT_TRUE(start_window_drag(app, "bubble").value());
  w.refuse_drag = true;
  EXPECT_FALSE(start_window_drag(app, "bubble").value());
  EXPECT_FALSE(start_window_drag(app, "nowhere").value());
  EXPECT_FALSE(busy());
}

}  // namespace
}  // namespace vy::bubble
