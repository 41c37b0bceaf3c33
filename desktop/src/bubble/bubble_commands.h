// The bubble's commands, as the command table calls them (main thread).
#pragma once

#include <string>

#include "shell/shell.h"

namespace vy::bubble {

// Starts a native drag of the collapsed bubble; answers whether a drag started.
Result<bool> bubble_drag(shell::App& app);
// Resizes the bubble window for a layout ("panel", "toast", anything else collapsed).
Result<void> bubble_set_layout(shell::App& app, const std::string& layout);
// Starts a native move-drag of the calling window.
Result<void> start_window_drag(shell::App& app, const std::string& window_label);

}  // namespace vy::bubble
