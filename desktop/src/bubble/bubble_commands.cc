#include "bubble/bubble_commands.h"

namespace vy::bubble {

Result<bool> bubble_drag(shell::App&) { return false; }
Result<void> bubble_set_layout(shell::App&, const std::string&) { return {}; }
Result<void> start_window_drag(shell::App& app, const std::string& label) {
  auto* w = app.window(label);
  if (!w) return err("window not found");
  return w->start_dragging();
}

}  // namespace vy::bubble
