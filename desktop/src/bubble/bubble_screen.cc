/*
 * Turns the toolkit's answers into logical pixels, dividing position and size by the window's
 * scale, and asks the app for its monitors on each clamp, so a change of screens counts from the
 * next call.
 */
#include "bubble/bubble_screen.h"

#include <cmath>

namespace vy::bubble {

double window_scale(shell::Window& window) {
  auto s = window.scale_factor();
  // A zero or broken scale would turn every position into infinity.
  return s && std::isfinite(*s) && *s > 0 ? *s : 1.0;
}

BubbleRect window_logical_rect(shell::Window& window) {
  double s = window_scale(window);
  BubbleRect r{0, 0, kCollapsedSize, kCollapsedSize};
  if (auto p = window.outer_position()) {
    r.x = p->x / s;
    r.y = p->y / s;
  }
  // Read apart from the position, so one can fail and the other still count. At scale 2, 96x96
  // gives 48x48.
  if (auto size = window.inner_size()) {
    r.w = size->width / s;
    r.h = size->height / s;
  }
  return r;
}

shell::Point clamp_to_work_area(shell::App& app, const std::optional<shell::Rect>& preferred, const BubbleRect& r) {
  return clamp_into_areas(candidate_work_areas(app.primary_monitor(), app.monitors()), preferred, r);
}

std::optional<shell::Rect> monitor_work_area(shell::App& app) {
  auto cursor = app.cursor_position();
  if (!cursor) return std::nullopt;
  auto m = app.monitor_at(*cursor);
  if (!m) return std::nullopt;
  return m->work_area;
}

}  // namespace vy::bubble
