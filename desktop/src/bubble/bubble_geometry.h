// The bubble's geometry as pure functions over monitor tables: layouts, the work-area clamp, the default
// place and the conversion of a position to the integers that desktop.json keeps. Everything is in logical
// pixels as doubles. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/types.h"

namespace vy::bubble {

// Outer top-left corner and inner size of the bubble window.
struct BubbleRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const BubbleRect&) const = default;
};

// Half a pixel of slack on every side: scaling and rounding in the toolkit must not make a window that
// sits flush with an edge count as outside it.
inline constexpr double kEdgeTolerance = 0.5;
inline constexpr double kCollapsedSize = 48;

// "panel" 260×300, "toast" 260×60, any other name (exact, case-sensitive) the collapsed 48×48.
shell::Size layout_size(std::string_view layout);

// The areas a bubble may live in: the primary monitor's work area first, then every monitor's in the
// order given, each distinct area once.
std::vector<shell::Rect> candidate_work_areas(const std::optional<shell::Monitor>& primary,
                                              const std::vector<shell::Monitor>& monitors);

// Whether `r` lies inside `area`, allowing kEdgeTolerance on every side.
bool lies_inside(const BubbleRect& r, const shell::Rect& area);

// Puts `r` into a work area: unchanged when it lies inside any candidate (or there is none); otherwise
// clamped into `preferred` when given, else into the candidate it overlaps most (the earlier one on a
// tie), else into the first candidate. A window larger than the area goes to its left or top edge.
shell::Point clamp_into_areas(const std::vector<shell::Rect>& candidates, const std::optional<shell::Rect>& preferred,
                              const BubbleRect& r);

// Clamps the top-left corner of a w×h window into `area` (the last step of clamp_into_areas).
shell::Point clamp_into(const shell::Rect& area, double x, double y, double w, double h);

// Where a collapsed bubble goes when no position is saved: 12 pixels in from the right edge of `area`,
// centred vertically; (0, 0) without an area.
shell::Point default_bubble_place(const std::optional<shell::Rect>& area);

// The rectangle after a resize to `target` that keeps the right and the top edge where they were.
BubbleRect resize_keeping_right_top(const BubbleRect& current, shell::Size target);

// Whether either coordinate moved by more than half a pixel.
bool moved_noticeably(shell::Point from, shell::Point to);

// A logical coordinate as desktop.json keeps it: nearest integer with halves away from zero, saturated at
// the 32-bit limits; a value that is not a number gives 0.
int32_t to_saved_coordinate(double v);

}  // namespace vy::bubble
