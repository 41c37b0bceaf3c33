// The bubble window as start-up and the tray use it.
#pragma once

#include "app/prefs.h"
#include "shell/shell.h"

namespace vy::bubble {

// Where the bubble window starts (logical pixels): the saved position clamped into a work area (saved
// again when the clamp moved it), else a default place on the main window's monitor.
shell::Point bubble_start_position(shell::App& app, const app::DesktopPrefs& prefs);

// After the bubble window exists: its timed start-up tasks and the remembered rectangle.
void start_bubble_window(shell::App& app, shell::Window& bubble);

// Window events of the bubble (moves, close requests).
void on_bubble_window_event(shell::App& app, shell::WindowEvent& event);

// Shows or hides the bubble and saves the choice.
void set_bubble_visible(shell::App& app, bool visible);

}  // namespace vy::bubble
