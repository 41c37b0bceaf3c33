/*
 * Reads monitor geometry and the pointer's place from GDK's default display, afresh on each call;
 * without a display the list is empty and the other lookups answer nullopt.
 */
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

Monitor describe_monitor(GdkMonitor* m) {
  GdkRectangle g, wa;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  // GDK may answer null here, and a string cannot be built from null, so that becomes an empty
  // name.
  const char* model = gdk_monitor_get_model(m);
  return Monitor{model ? model : "", Rect{double(g.x), double(g.y), double(g.width), double(g.height)},
                 Rect{double(wa.x), double(wa.y), double(wa.width), double(wa.height)},
                 double(gdk_monitor_get_scale_factor(m))};
}

std::vector<Monitor> list_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
    if (GdkMonitor* m = gdk_display_get_monitor(d, i)) out.push_back(describe_monitor(m));
  return out;
}

// Right and bottom edges are exclusive, so side-by-side monitors never both claim a point: with x
// 0 and width 1920, 1919 is inside and 1920 is not.
std::optional<Monitor> monitor_at(Point p) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return std::nullopt;
  // GDK answers the nearest monitor for a point outside all of them; only a monitor holding it counts.
  for (auto& m : list_monitors())
    if (p.x >= m.bounds.x && p.y >= m.bounds.y && p.x < m.bounds.x + m.bounds.width &&
        p.y < m.bounds.y + m.bounds.height)
      return m;
  return std::nullopt;
}

std::optional<Point> pointer_position() {
  GdkDisplay* d = gdk_display_get_default();
  GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{double(x), double(y)};
}

}  // namespace vy::shell::gtk
