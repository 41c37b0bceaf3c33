// The bubble's commands, as the command table calls them (main thread). They act on the window labelled
// "bubble", whichever page calls them.
#pragma once

#include <string>

#include "shell/shell.h"

namespace vy::bubble {

// Starts a native drag of the collapsed bubble; answers whether a drag started (false also when there is
// no bubble window). Never fails.
Result<bool> bubble_drag(shell::App& app);
// Resizes the bubble window for a layout ("panel", "toast", anything else collapsed); does nothing during
// a drag. Fails with the shell's text when the window refuses, or when there is no bubble window.
Result<void> bubble_set_layout(shell::App& app, const std::string& layout);
// Starts a native move-drag of the calling window; answers whether the shell accepted. Never fails.
Result<bool> start_window_drag(shell::App& app, const std::string& window_label);

}  // namespace vy::bubble
