#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

Result<std::unique_ptr<Tray>> make_tray(TraySettings) { return err("tray not available"); }

}  // namespace vy::shell::gtk
