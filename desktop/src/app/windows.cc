/*
 * Looks up the window labelled "main" and does nothing without one.
 */
#include "app/windows.h"

namespace vy::app {

void show_main_window(shell::App& app) {
  auto* w = app.window("main");
  if (!w) return;
  (void)w->unminimize();
  (void)w->show();
  (void)w->set_focus();
}

}  // namespace vy::app
