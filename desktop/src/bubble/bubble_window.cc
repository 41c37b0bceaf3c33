#include "bubble/bubble_window.h"

#include "app/prefs.h"

namespace vy::bubble {

shell::Point bubble_start_position(shell::App& app, const app::DesktopPrefs&) {
  auto m = app.primary_monitor();
  if (!m) return {0, 0};
  return {m->work_area.x + m->work_area.width - 60, m->work_area.y + m->work_area.height / 2 - 24};
}

void start_bubble_window(shell::App&, shell::Window&) {}

void on_bubble_window_event(shell::App& app, shell::WindowEvent& event) {
  if (event.kind == shell::WindowEvent::Kind::CloseRequested) {
    event.prevent_close = true;
    set_bubble_visible(app, false);
  }
}

void set_bubble_visible(shell::App& app, bool visible) {
  if (auto* w = app.window("bubble")) (void)(visible ? w->show() : w->hide());
  app::update_desktop_prefs([visible](app::DesktopPrefs& p) { p.bubble_visible = visible; });
}

}  // namespace vy::bubble
