// The entry of the GTK shell's module (see kModuleFactory).
#include "shell/gtk/gtk_shell.h"

extern "C" __attribute__((visibility("default"))) vy::shell::Shell* vy_make_gtk_shell(
    const vy::shell::gtk::GtkShellOptions* options) {
  return vy::shell::gtk::make_gtk_shell(options ? *options : vy::shell::gtk::GtkShellOptions{}).release();
}
