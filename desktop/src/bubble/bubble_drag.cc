#include "bubble/bubble_drag.h"

#include <cmath>
#include <cstdio>

#include "bubble/bubble_saver.h"
#include "bubble/bubble_screen.h"
#include "bubble/bubble_window.h"

namespace vy::bubble {
namespace {

constexpr milliseconds kWatchTick{120};
constexpr milliseconds kFinishWait{40};
constexpr long long kQuietMoveMs = 400;
constexpr long long kLongestDragS = 15;
// A bubble larger than this is showing the panel or toast: not draggable, and its position not saved.
constexpr double kCollapsedLimit = 49;

SavedPosition saved(shell::Point p) { return {to_saved_coordinate(p.x), to_saved_coordinate(p.y)}; }

std::string drag_log_line(const DragRecord& r, long long elapsed_ms) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "bubble drag: %u frames / %lldms, max_step=%.1fpx, corrections=%u, from=(%.0f,%.0f) to=(%.0f,%.0f)",
                r.frames, elapsed_ms, r.max_step, r.corrections, r.from.x, r.from.y, r.last.x, r.last.y);
  return buf;
}

// Both ends post to the main thread: the toolkit may only be touched there, also after 15 seconds.
void post_finish(shell::App& app, uint64_t generation, std::shared_ptr<std::atomic<bool>> done) {
  app.post_to_main([&app, generation, done] { finish_bubble_drag_on_main(app, generation, done.get()); });
}

// One pass of the watchdog of drag `generation`; each pass runs one tick after the previous one.
void watch_bubble_drag(shell::App& app, std::shared_ptr<BubbleState> s, uint64_t generation, Instant start) {
  auto next_pass = [&app, s, generation, start] {
    s->services.clock->after(kWatchTick,
                             [&app, s, generation, start] { watch_bubble_drag(app, s, generation, start); });
  };
  auto now = s->now();
  if (std::chrono::duration_cast<std::chrono::seconds>(now - start).count() >= kLongestDragS) {
    post_finish(app, generation, std::make_shared<std::atomic<bool>>(false));
    return;
  }
  if (s->drag_generation.load() != generation) return;
  auto last = s->drag_last_move.get();
  if (!last || whole_ms_between(*last, now) < kQuietMoveMs) return next_pass();
  auto done = std::make_shared<std::atomic<bool>>(false);
  post_finish(app, generation, done);
  // A busy main thread may not have run it yet; a later pass posts again (only the first one acts).
  s->services.clock->after(kFinishWait, [done, next_pass] {
    if (!done->load()) next_pass();
  });
}

}  // namespace

void track_bubble_drag(BubbleState& s, shell::Point p) {
  s.drag_last_move.set(s.now());
  s.drag.update([p](std::optional<DragRecord>& r) {
    if (!r) return;
    r->max_step = std::max(r->max_step, std::hypot(p.x - r->last.x, p.y - r->last.y));
    r->last = p;
    ++r->frames;
  });
}

void count_bubble_drag_correction(BubbleState& s) {
  s.drag.update([](std::optional<DragRecord>& r) {
    if (r) ++r->corrections;
  });
}

bool begin_bubble_drag(shell::App& app, shell::Window& bubble) {
  auto s = bubble_state_ptr(app);
  auto r = window_logical_rect(bubble);
  if (r.w > kCollapsedLimit || r.h > kCollapsedLimit) {
    (void)apply_bubble_layout(app, bubble, "collapsed");
    return false;
  }
  if (auto known = s->rect.get(); known && moved_noticeably({known->x, known->y}, {r.x, r.y})) {
    (void)bubble.set_position({known->x, known->y});
    return false;
  }
  auto now = s->now();
  s->drag.set(DragRecord{now, {r.x, r.y}, {r.x, r.y}});
  s->drag_last_move.set(now);
  s->layout_at.set(std::nullopt);
  s->dragging.store(true);
  uint64_t generation = ++s->drag_generation;
  auto start = s->now();
  s->services.clock->after(kWatchTick, [&app, s, generation, start] { watch_bubble_drag(app, s, generation, start); });
  if (bubble.start_dragging()) return true;
  s->dragging.store(false);
  ++s->drag_generation;  // stops the watchdog
  s->drag.set(std::nullopt);
  s->drag_last_move.set(std::nullopt);
  return false;
}

void handle_bubble_moved(shell::App& app, shell::Window& bubble, shell::Point physical) {
  auto s = bubble_state_ptr(app);
  double scale = window_scale(bubble);
  auto known = s->rect.get();
  BubbleRect prev = known ? *known : window_logical_rect(bubble);
  BubbleRect moved{physical.x / scale, physical.y / scale, prev.w, prev.h};
  bool dragging = s->dragging.load();
  if (dragging) track_bubble_drag(*s, {moved.x, moved.y});

  bool accept = bubble_recently_laid_out(*s);
  if (!accept)
    if (auto m = bubble.current_monitor()) accept = lies_inside(moved, m->work_area);
  if (!accept) {
    auto p = clamp_to_work_area(app, monitor_work_area(app), moved);
    if (moved_noticeably({moved.x, moved.y}, p)) {
      // Put it back; the move that this causes is what gets saved.
      s->rect.set(BubbleRect{p.x, p.y, prev.w, prev.h});
      (void)bubble.set_position(p);
      if (dragging) count_bubble_drag_correction(*s);
      return;
    }
  }
  s->rect.set(moved);
  // During a drag the end saves; a panel's or toast's position, or a layout's own move, is never saved.
  if (!dragging && prev.w <= kCollapsedLimit && !bubble_recently_laid_out(*s))
    schedule_bubble_position_save(s, saved({moved.x, moved.y}));
}

void finish_bubble_drag(shell::App& app, shell::Window& bubble, uint64_t generation) {
  auto s = bubble_state_ptr(app);
  if (s->drag_generation.load() != generation) return;
  if (!s->dragging.exchange(false)) return;
  auto known = s->rect.get();
  BubbleRect r = known ? *known : window_logical_rect(bubble);
  auto p = clamp_to_work_area(app, monitor_work_area(app), r);
  if (moved_noticeably({r.x, r.y}, p)) {
    s->rect.set(BubbleRect{p.x, p.y, r.w, r.h});
    (void)bubble.set_position(p);
    count_bubble_drag_correction(*s);
  }
  schedule_bubble_position_save(s, saved(p));
  if (auto record = s->drag.take())
    s->services.log(drag_log_line(*record, whole_ms_between(record->started, s->now())));
  app.emit(kDragEndEvent, nullptr);
}

void finish_bubble_drag_on_main(shell::App& app, uint64_t generation, std::atomic<bool>* done) {
  if (auto* w = app.window("bubble")) finish_bubble_drag(app, *w, generation);
  if (done) done->store(true);
}

}  // namespace vy::bubble
