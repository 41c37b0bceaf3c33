/*
 * Places, resizes, shows and hides the bubble window, and records in the shared BubbleState the
 * rectangle it asks for. At start-up a position is chosen first; once the window exists,
 * start_bubble_window stores its rectangle and queues two delayed tasks that look the window up
 * again by label. Layout changes, settling and showing each pass a rectangle through
 * clamp_to_work_area before moving the window.
 */
#include "bubble/bubble_window.h"

#include <cmath>
#include <cstdio>

#include "bubble/bubble_drag.h"
#include "bubble/bubble_saver.h"
#include "bubble/bubble_screen.h"
#include "bubble/bubble_state.h"

namespace vy::bubble {
namespace {

constexpr const char* kBubbleLabel = "bubble";

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

template <class T, class F>
std::string readable(const Result<T>& r, F&& show) {
  return r ? show(*r) : "<error: " + r.error() + ">";
}

}  // namespace

shell::Point bubble_start_position(shell::App& app, const app::DesktopPrefs& prefs) {
  if (prefs.bubble_x && prefs.bubble_y) {
    BubbleRect saved{double(*prefs.bubble_x), double(*prefs.bubble_y), kCollapsedSize, kCollapsedSize};
    auto p = clamp_to_work_area(app, std::nullopt, saved);
    SavedPosition rounded{to_saved_coordinate(p.x), to_saved_coordinate(p.y)};
    // Compared after rounding, so a repaired position settles. In a work area ending at 1706.67 a
    // stray ball goes to 1658.67 and is saved as 1659; at the next start that pokes out by 0.33,
    // within kEdgeTolerance, so nothing is saved again.
    if (rounded != SavedPosition{*prefs.bubble_x, *prefs.bubble_y})
      schedule_bubble_position_save(bubble_state_ptr(app), rounded);
    return p;
  }
  return default_bubble_position(app);
}

shell::Point default_bubble_position(shell::App& app) {
  std::optional<shell::Rect> area;
  if (auto* main = app.window("main"))
    if (auto m = main->current_monitor()) area = m->work_area;
  if (!area)
    if (auto m = app.primary_monitor()) area = m->work_area;
  return default_bubble_place(area);
}

void place_unsaved_bubble(shell::App& app, shell::Window& bubble, const app::DesktopPrefs& prefs) {
  if (prefs.bubble_x && prefs.bubble_y) return;
  (void)bubble.set_position(default_bubble_position(app));
}

void start_bubble_window(shell::App& app, shell::Window& bubble) {
  auto& s = bubble_state(app);
  // The tasks wait on the run time but touch the window on the main thread, where the toolkit lives.
  s.services.clock->after(milliseconds(400), [&app] { app.post_to_main([&app] { settle_bubble_geometry(app); }); });
  s.services.clock->after(milliseconds(800), [&app] { app.post_to_main([&app] { log_bubble_geometry(app); }); });
  // Settling does nothing without a remembered rectangle, so this must be set before the 400 ms
  // task runs.
  s.rect.set(window_logical_rect(bubble));
}

void on_bubble_window_event(shell::App& app, shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  if (event.kind == Kind::Moved) {
    if (auto* w = app.window(kBubbleLabel)) handle_bubble_moved(app, *w, event.position);
  } else if (event.kind == Kind::CloseRequested) {
    if (auto* w = app.window(kBubbleLabel)) (void)w->hide();
    // The window is only hidden, so set_bubble_visible can find it by label and show it again.
    event.prevent_close = true;
    bubble_state(app).services.update_prefs([](app::DesktopPrefs& p) { p.bubble_visible = false; });
  }
}

void set_bubble_visible(shell::App& app, bool visible) {
  auto& s = bubble_state(app);
  if (auto* w = app.window(kBubbleLabel)) {
    if (visible) {
      auto r = window_logical_rect(*w);
      auto p = clamp_to_work_area(app, std::nullopt, r);
      if (moved_noticeably({r.x, r.y}, p)) {
        s.rect.set(BubbleRect{p.x, p.y, r.w, r.h});
        (void)w->set_position(p);
      }
      (void)w->show();
    } else {
      (void)w->hide();
    }
  }
  s.services.update_prefs([visible](app::DesktopPrefs& p) { p.bubble_visible = visible; });
}

Result<void> apply_bubble_layout(shell::App& app, shell::Window& bubble, const std::string& layout) {
  auto& s = bubble_state(app);
  auto target = layout_size(layout);
  std::optional<BubbleRect> current;
  // Right after a resize the window may not report its new geometry yet; trust what was asked for.
  if (bubble_recently_laid_out(s)) current = s.rect.get();
  if (!current) current = window_logical_rect(bubble);
  // Already the right size: the window is not touched and layout_at keeps its old value.
  if (std::abs(current->w - target.width) < kEdgeTolerance && std::abs(current->h - target.height) < kEdgeTolerance)
    return {};
  // A ball at (1872, 992) opening as a 260×300 panel keeps its right edge at 1920, so x becomes
  // 1660; a work area 1040 high then lifts y from 992 to 740.
  auto resized = resize_keeping_right_top(*current, target);
  auto p = clamp_to_work_area(app, std::nullopt, resized);
  // Stored before the window calls, so an event raised during them already sees the new rectangle
  // and layout time.
  s.rect.set(BubbleRect{p.x, p.y, target.width, target.height});
  s.layout_at.set(s.now());
  if (auto r = bubble.set_size(target); !r) return r;
  return bubble.set_position(p);
}

void settle_bubble_geometry(shell::App& app) {
  auto& s = bubble_state(app);
  auto known = s.rect.get();
  auto* w = app.window(kBubbleLabel);
  // Judged by the remembered width: an open panel or toast, 260 wide, is left alone.
  if (!w || !known || known->w > kCollapsedSize + kEdgeTolerance) return;
  auto r = window_logical_rect(*w);
  (void)w->set_size({kCollapsedSize, kCollapsedSize});
  // Uses the size just asked for, since `r` was read before the resize.
  auto p = clamp_to_work_area(app, std::nullopt, BubbleRect{r.x, r.y, kCollapsedSize, kCollapsedSize});
  if (moved_noticeably({r.x, r.y}, p)) (void)w->set_position(p);
  s.rect.set(BubbleRect{p.x, p.y, kCollapsedSize, kCollapsedSize});
}

// Position and size appear in physical pixels but the work area in logical ones: at scale 2 a
// bubble at logical (3000, 900) is logged at (6000, 1800).
std::string describe_bubble_window(shell::Window& w) {
  auto visible = readable(w.is_visible(), [](bool v) { return std::string(v ? "true" : "false"); });
  auto position =
      readable(w.outer_position(), [](shell::Point p) { return "(" + number(p.x) + ", " + number(p.y) + ")"; });
  auto size = readable(w.inner_size(), [](shell::Size z) { return number(z.width) + "x" + number(z.height); });
  auto scale = readable(w.scale_factor(), [](double v) { return number(v); });
  std::string monitor = "none";
  if (auto m = w.current_monitor()) {
    const auto& a = m->work_area;
    monitor =
        "\"" + m->name + "\" (" + number(a.x) + ", " + number(a.y) + ") " + number(a.width) + "x" + number(a.height);
  }
  return "bubble window: visible=" + visible + " position=" + position + " size=" + size + " scale=" + scale +
         " monitor=" + monitor;
}

void log_bubble_geometry(shell::App& app) {
  if (auto* w = app.window(kBubbleLabel)) bubble_state(app).services.log(describe_bubble_window(*w));
}

}  // namespace vy::bubble
