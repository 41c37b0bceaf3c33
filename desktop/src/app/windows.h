// Window operations more than one subsystem asks for.
#pragma once

#include "shell/shell.h"

namespace vy::app {

// Brings the main window forward: unminimise, show, focus, in that order; each step on its own, errors
// ignored. Main thread only.
void show_main_window(shell::App& app);

}  // namespace vy::app
