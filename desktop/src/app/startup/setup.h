// The setup hook: runs once on the main thread when the event loop is ready, before any window exists.
#pragma once

#include "app/startup/run.h"
#include "shell/shell.h"

namespace vy::app {

Result<void> setup_app(shell::App& app, const SetupCapture& capture);

// Brings the main window forward: unminimise, show, focus; each step on its own, errors ignored.
void show_main_window(shell::App& app);

}  // namespace vy::app
