// The bubble's geometry read from the running application: the window's logical rectangle and the
// monitors' work areas. Main thread only (they ask the toolkit).
#pragma once

#include <optional>

#include "bubble/bubble_geometry.h"
#include "shell/shell.h"

namespace vy::bubble {

// The window's outer position and inner size in logical pixels. An unreadable (or unusable) scale counts
// as 1, an unreadable position as (0, 0), an unreadable size as 48×48.
BubbleRect window_logical_rect(shell::Window& window);

// The window's scale factor, 1 when it cannot be read or makes no sense.
double window_scale(shell::Window& window);

// clamp_into_areas over the app's monitors.
shell::Point clamp_to_work_area(shell::App& app, const std::optional<shell::Rect>& preferred, const BubbleRect& r);

// The work area of the monitor under the mouse pointer; none when the pointer is unknown or on no monitor.
std::optional<shell::Rect> monitor_work_area(shell::App& app);

}  // namespace vy::bubble
