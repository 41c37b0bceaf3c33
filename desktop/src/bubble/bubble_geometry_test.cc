#include "bubble/bubble_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vy::bubble {
namespace {

using shell::Monitor;
using shell::Point;
using shell::Rect;

Monitor monitor(Rect bounds, Rect work, double scale = 1) { return Monitor{"m", bounds, work, scale}; }

// A monitor's logical rectangle is its physical one divided by its own scale.
Rect logical(Rect physical, double scale) {
  return {physical.x / scale, physical.y / scale, physical.width / scale, physical.height / scale};
}

const Monitor kSingle = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
// A 1920×1080 panel at scale 1 with its task bar at the bottom, and a 4K panel at scale 2 to its right
// whose task bar sits on its left edge; the second is 100 logical pixels higher.
const Monitor kLeft = monitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040});
const Monitor kRight = monitor(logical({3840, -200, 3840, 2160}, 2), logical({3960, -200, 3720, 2160}, 2), 2);

TEST(BubbleGeometryTest, LayoutSizes) {
  struct Case {
    const char* layout;
    double w, h;
  };
  for (auto c : {Case{"panel", 260, 300}, Case{"toast", 260, 60}, Case{"collapsed", 48, 48}, Case{"Panel", 48, 48},
                 Case{"", 48, 48}, Case{"panel ", 48, 48}}) {
    SCOPED_TRACE(c.layout);
    auto s = layout_size(c.layout);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
}

TEST(BubbleGeometryTest, CandidatesStartWithThePrimaryAndSkipRepeats) {
  Monitor twin = kRight;
  twin.name = "mirror";  // same work area, another name: still one candidate
  auto areas = candidate_work_areas(kLeft, {kRight, kLeft, twin});
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].x, kLeft.work_area.x);
  EXPECT_EQ(areas[1].x, kRight.work_area.x);
  EXPECT_TRUE(candidate_work_areas(std::nullopt, {}).empty());
  EXPECT_EQ(candidate_work_areas(std::nullopt, {kRight}).size(), 1u);
}

TEST(BubbleGeometryTest, ClampIntoWorkAreas) {
  const std::vector<Monitor> one{kSingle};
  const std::vector<Monitor> two{kLeft, kRight};  // right: work area x 1980..3840, y -100..980
  // Per-monitor scaling on some systems gives logical areas that overlap: a 1920-wide panel at scale 1
  // and, right of it in physical pixels, a 4K panel at scale 2 whose logical area starts at 960.
  const Monitor overlapping = monitor(logical({1920, 0, 3840, 2160}, 2), logical({1920, 0, 3840, 2080}, 2), 2);
  const std::vector<Monitor> overlap{kLeft, overlapping};
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    std::optional<Rect> preferred;
    BubbleRect r;
    Point want;
  };
  const Case cases[] = {
      {"inside: unchanged", one, {}, {100, 200, 48, 48}, {100, 200}},
      {"pokes out by 0.5 on the right: unchanged", one, {}, {1872.5, 200, 48, 48}, {1872.5, 200}},
      {"pokes out by 0.5 at the top and left: unchanged", one, {}, {-0.5, -0.5, 48, 48}, {-0.5, -0.5}},
      {"pokes out by 0.6 at the bottom: pulled up", one, {}, {10, 992.6, 48, 48}, {10, 992}},
      {"half off the right edge: moved inward", one, {}, {1900, 500, 48, 48}, {1872, 500}},
      {"in the task bar: lifted above it", one, {}, {500, 1050, 48, 48}, {500, 992}},
      {"far off every screen: into the primary", two, {}, {-5000, 9000, 48, 48}, {0, 992}},
      {"off every screen beyond the right monitor: still the primary", two, {}, {9000, 100, 48, 48}, {1872, 100}},
      {"inside the second monitor: unchanged", two, {}, {3000, -50, 48, 48}, {3000, -50}},
      {"half off the second monitor's right edge: stays on it", two, {}, {3820, 300, 48, 48}, {3792, 300}},
      {"above the second monitor's top: pushed down onto it", two, {}, {2500, -130, 48, 48}, {2500, -100}},
      {"straddling, mostly on the right monitor", two, {}, {1900, 300, 260, 300}, {1980, 300}},
      {"straddling, mostly on the left monitor", two, {}, {1800, 300, 260, 300}, {1660, 300}},
      {"straddling the gap of the right monitor's task bar", two, {}, {1950, 300, 48, 48}, {1980, 300}},
      {"straddling with equal overlap: the earlier candidate", two, {}, {1890, 300, 120, 48}, {1800, 300}},
      {"preferred area wins over the largest overlap", two, kRight.work_area, {1800, 300, 260, 300}, {1980, 300}},
      {"preferred area ignored when inside another", two, kRight.work_area, {100, 100, 48, 48}, {100, 100}},
      {"wider and taller than the area: left and top edge", one, {}, {300, 300, 2000, 1100}, {0, 0}},
      {"overlapping logical areas: inside the second", overlap, {}, {2800, 900, 48, 48}, {2800, 900}},
      {"overlapping logical areas: below both, largest overlap", overlap, {}, {1900, 1030, 48, 48}, {1900, 992}},
      {"no monitors: unchanged", {}, {}, {-7, 12345, 48, 48}, {-7, 12345}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto primary = c.monitors.empty() ? std::nullopt : std::optional<Monitor>(c.monitors.front());
    auto p = clamp_into_areas(candidate_work_areas(primary, c.monitors), c.preferred, c.r);
    EXPECT_DOUBLE_EQ(p.x, c.want.x);
    EXPECT_DOUBLE_EQ(p.y, c.want.y);
  }
}

// Every layout switched near every edge keeps its right and top edges where the area allows, and ends up
// inside the work area.
TEST(BubbleGeometryTest, EachLayoutNearEachEdge) {
  const auto areas = candidate_work_areas(kSingle, {kSingle});
  const Rect& a = kSingle.work_area;
  struct Start {
    const char* edge;
    BubbleRect collapsed;
  };
  const Start starts[] = {
      {"left", {0, 500, 48, 48}},     {"right", {1872, 500, 48, 48}},   {"top", {900, 0, 48, 48}},
      {"bottom", {900, 992, 48, 48}}, {"top-right", {1872, 0, 48, 48}}, {"bottom-left", {0, 992, 48, 48}},
  };
  for (const auto& s : starts) {
    for (const char* layout : {"panel", "toast", "collapsed"}) {
      SCOPED_TRACE(std::string(s.edge) + " " + layout);
      auto size = layout_size(layout);
      auto resized = resize_keeping_right_top(s.collapsed, size);
      auto p = clamp_into_areas(areas, std::nullopt, resized);
      BubbleRect out{p.x, p.y, size.width, size.height};
      EXPECT_TRUE(lies_inside(out, a));
      // The right edge stays unless that would push the window off the left edge.
      double right = s.collapsed.x + s.collapsed.w;
      EXPECT_DOUBLE_EQ(out.x + out.w, std::max(right, a.x + size.width));
      // The top edge stays unless the window would leave the bottom.
      EXPECT_DOUBLE_EQ(out.y, std::min(s.collapsed.y, a.y + a.height - size.height));
    }
  }
  // Back from the panel at the bottom-right corner: the collapsed ball sits at the panel's top-right.
  auto back = resize_keeping_right_top({1660, 740, 260, 300}, layout_size("collapsed"));
  EXPECT_EQ(back, (BubbleRect{1872, 740, 48, 48}));
}

TEST(BubbleGeometryTest, DefaultPlace) {
  struct Case {
    const char* name;
    std::optional<Rect> area;
    Point want;
  };
  const Case cases[] = {
      {"12 pixels in from the right, centred", Rect{0, 0, 1920, 1040}, {1860, 496}},
      {"a second monitor's area", kRight.work_area, {3780, 416}},
      {"an area narrower than 60: not past its left edge", Rect{100, 0, 50, 1000}, {100, 476}},
      {"an area smaller than the ball: left and top edge", Rect{100, 200, 30, 30}, {100, 200}},
      {"no area", std::nullopt, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = default_bubble_place(c.area);
    EXPECT_DOUBLE_EQ(p.x, c.want.x);
    EXPECT_DOUBLE_EQ(p.y, c.want.y);
  }
}

TEST(BubbleGeometryTest, SavedCoordinates) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int32_t want;
  };
  for (auto c : {Case{0, 0}, Case{1.4, 1}, Case{1.5, 2}, Case{2.5, 3}, Case{-0.4, 0}, Case{-1.5, -2}, Case{-2.5, -3},
                 Case{1872.49, 1872}, Case{2147483647.4, 2147483647}, Case{2147483648.0, 2147483647},
                 Case{1e12, 2147483647}, Case{-2147483648.4, -2147483648}, Case{-1e12, -2147483648},
                 Case{kInf, 2147483647}, Case{-kInf, -2147483648}, Case{std::nan(""), 0}}) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(to_saved_coordinate(c.v), c.want);
  }
}

TEST(BubbleGeometryTest, NoticeableMoves) {
  EXPECT_FALSE(moved_noticeably({10, 10}, {10.5, 9.5}));
  EXPECT_TRUE(moved_noticeably({10, 10}, {10.6, 10}));
  EXPECT_TRUE(moved_noticeably({10, 10}, {10, 9.4}));
}

}  // namespace
}  // namespace vy::bubble
