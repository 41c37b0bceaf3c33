#include "bubble/bubble_commands.h"

#include "bubble/bubble_drag.h"
#include "bubble/bubble_state.h"
#include "bubble/bubble_window.h"

namespace vy::bubble {

Result<bool> bubble_drag(shell::App& app) {
  auto* w = app.window("bubble");
  return w && begin_bubble_drag(app, *w);
}

Result<void> bubble_set_layout(shell::App& app, const std::string& layout) {
  // The page collapses itself for a drag; resizing under the moving pointer would fight the drag.
  if (bubble_state(app).dragging.load()) return {};
  auto* w = app.window("bubble");
  if (!w) return err("bubble window unavailable");
  return apply_bubble_layout(app, *w, layout);
}

Result<bool> start_window_drag(shell::App& app, const std::string& label) {
  auto* w = app.window(label);
  return w && w->start_dragging().ok();
}

}  // namespace vy::bubble
