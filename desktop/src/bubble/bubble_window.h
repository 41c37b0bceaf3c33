// The bubble window as start-up, the tray and the commands use it: start position, layouts, the timed
// start-up tasks, showing and hiding, and its window events. Main thread only unless said otherwise.
#pragma once

#include <string>

#include "app/prefs.h"
#include "shell/shell.h"

namespace vy::bubble {

// Where the bubble window starts (logical pixels): the saved position clamped into a work area (saved
// again when the clamp moved it), else a default place on the main window's monitor.
shell::Point bubble_start_position(shell::App& app, const app::DesktopPrefs& prefs);

// 12 pixels in from the right edge of the main window's monitor's work area, centred vertically; on the
// primary monitor when the main window's monitor is unknown, (0, 0) without monitors.
shell::Point default_bubble_position(shell::App& app);

// Moves a bubble the user never placed (no saved position) to the default place, for the main window as
// it is now. Called once the main window is on screen and before the bubble shows: while the main window
// is still hidden it has no monitor of its own, and the place computed when the windows were built is the
// primary monitor's.
void place_unsaved_bubble(shell::App& app, shell::Window& bubble, const app::DesktopPrefs& prefs);

// After the bubble window exists: schedules the settling (400 ms) and the geometry log line (800 ms), both
// run on the main thread, and remembers the window's rectangle.
void start_bubble_window(shell::App& app, shell::Window& bubble);

// Window events of the bubble (moves, close requests).
void on_bubble_window_event(shell::App& app, shell::WindowEvent& event);

// Shows (first moving it back into a work area) or hides the bubble, and saves the choice even when there
// is no bubble window.
void set_bubble_visible(shell::App& app, bool visible);

// Resizes `bubble` for `layout`, keeping its right and top edges and its rectangle inside a work area.
// Fails with the shell's text when the window refuses the new size or position.
Result<void> apply_bubble_layout(shell::App& app, shell::Window& bubble, const std::string& layout);

// The two start-up tasks' bodies. Settling puts a collapsed bubble back to exactly 48×48 inside a work
// area; the log line records what the window looks like once the toolkit has placed it.
void settle_bubble_geometry(shell::App& app);
void log_bubble_geometry(shell::App& app);
// "bubble window: visible=… position=… size=… scale=… monitor=…".
std::string describe_bubble_window(shell::Window& bubble);

}  // namespace vy::bubble
