/*
 * Pure arithmetic on rectangles that decides how large the bubble is and where it may sit, with no
 * window calls and no kept state. clamp_into_areas leaves a bubble alone when one of the candidate
 * work areas holds it, and otherwise moves it into a single chosen area. The inside test and
 * moved_noticeably share one tolerance, so tiny differences don't count as a move.
 */
#include "bubble/bubble_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vy::bubble {
namespace {

bool same_area(const shell::Rect& a, const shell::Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

double overlap_area(const BubbleRect& r, const shell::Rect& a) {
  double w = std::min(r.x + r.w, a.x + a.width) - std::max(r.x, a.x);
  double h = std::min(r.y + r.h, a.y + a.height) - std::max(r.y, a.y);
  // Both lengths must be positive: rectangles apart on both axes give two negatives, whose product
  // would pass for an overlap.
  return w > 0 && h > 0 ? w * h : 0;
}

// The lower bound wins when the range is empty, which puts an oversized window at the left or top edge.
double limit(double v, double lo, double hi) { return std::max(lo, std::min(v, std::max(lo, hi))); }

}  // namespace

shell::Size layout_size(std::string_view layout) {
  if (layout == "panel") return {260, 300};
  if (layout == "toast") return {260, 60};
  return {kCollapsedSize, kCollapsedSize};
}

std::vector<shell::Rect> candidate_work_areas(const std::optional<shell::Monitor>& primary,
                                              const std::vector<shell::Monitor>& monitors) {
  std::vector<shell::Rect> out;
  auto add = [&out](const shell::Rect& a) {
    // The primary monitor is normally in the list as well; this keeps its area from appearing
    // twice.
    if (std::none_of(out.begin(), out.end(), [&a](const shell::Rect& b) { return same_area(a, b); })) out.push_back(a);
  };
  if (primary) add(primary->work_area);
  for (const auto& m : monitors) add(m.work_area);
  return out;
}

bool lies_inside(const BubbleRect& r, const shell::Rect& a) {
  return r.x >= a.x - kEdgeTolerance && r.y >= a.y - kEdgeTolerance && r.x + r.w <= a.x + a.width + kEdgeTolerance &&
         r.y + r.h <= a.y + a.height + kEdgeTolerance;
}

shell::Point clamp_into(const shell::Rect& a, double x, double y, double w, double h) {
  return {limit(x, a.x, a.x + a.width - w), limit(y, a.y, a.y + a.height - h)};
}

shell::Point clamp_into_areas(const std::vector<shell::Rect>& candidates, const std::optional<shell::Rect>& preferred,
                              const BubbleRect& r) {
  if (candidates.empty()) return {r.x, r.y};
  for (const auto& a : candidates)
    if (lies_inside(r, a)) return {r.x, r.y};
  const shell::Rect* target = &candidates.front();
  if (preferred) {
    target = &*preferred;
  } else {
    double best = 0;
    for (const auto& a : candidates) {
      double o = overlap_area(r, a);
      // Strictly greater, so the earlier candidate wins a tie, and the first one stays the target
      // when nothing overlaps.
      if (o > best) {
        best = o;
        target = &a;
      }
    }
  }
  return clamp_into(*target, r.x, r.y, r.w, r.h);
}

shell::Point default_bubble_place(const std::optional<shell::Rect>& area) {
  if (!area) return {0, 0};
  const auto& a = *area;
  // For a size of 48 and a 1920 by 1040 area at the origin this gives (1860, 496).
  return {limit(a.x + a.width - kCollapsedSize - 12, a.x, a.x + a.width - kCollapsedSize),
          limit(a.y + (a.height - kCollapsedSize) / 2, a.y, a.y + a.height - kCollapsedSize)};
}

// The right edge stays put: 48 wide at x = 500 becomes 260 wide at x = 288, and shrinking again
// returns to 500.
BubbleRect resize_keeping_right_top(const BubbleRect& c, shell::Size target) {
  return {c.x + c.w - target.width, c.y, target.width, target.height};
}

bool moved_noticeably(shell::Point from, shell::Point to) {
  return std::abs(to.x - from.x) > kEdgeTolerance || std::abs(to.y - from.y) > kEdgeTolerance;
}

int32_t to_saved_coordinate(double v) {
  // NaN would slip through both range checks below, and casting it or an out-of-range double to
  // int32_t is undefined.
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

}  // namespace vy::bubble
