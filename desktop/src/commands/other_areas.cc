/*
 * Fills the table of functions through which commands reach the bubble, the updater, the local
 * node and the start-up helpers. Each entry only forwards, so threading, blocking and errors are
 * those of the function behind it. The table is built on first use and then shared as const.
 */
#include "commands/other_areas.h"

#include "app/windows.h"

#include "app/locations.h"
#include "bubble/bubble_commands.h"
#include "commands/node_wiring.h"
#include "files/path_text.h"
#include "update/pending_marker.h"
#include "update/update_commands.h"

namespace vy::commands {
namespace {

OtherAreas make_real() {
  OtherAreas a;
  a.bubble_drag = [](shell::App& app) { return bubble::bubble_drag(app); };
  a.bubble_set_layout = [](shell::App& app, const std::string& layout) {
    return bubble::bubble_set_layout(app, layout);
  };
  a.start_window_drag = [](shell::App& app, const std::string& label) { return bubble::start_window_drag(app, label); };
  a.check_for_update = [](shell::App& app) { return update::check_for_update(app); };
  a.download_update = [](shell::App& app, app::PendingUpdateState& p) { return update::download_update(app, p); };
  a.install_update = [](shell::App& app, app::PendingUpdateState& p) { return update::install_update(app, p); };
  a.check_pending_update = [](const std::string& version) { return update::check_pending_update(version); };
  // The node functions already have the signatures the table needs, so they are stored without a
  // wrapper.
  a.reset_node_data = node_reset_data;
  a.get_local_node = node_get_local;
  a.apply_workspace_to_service = node_apply_workspace;
  a.node_data_dir = node_data_dir_text;
  a.start_keep_awake = [] { return app::start_keep_awake(); };
  a.show_main_window = app::show_main_window;
  a.current_exe_path = [] { return app::current_exe_path(); };
  // Converts each path with `path_text`, since the table's callers expect strings.
  a.find_legacy_installs = [] {
    std::vector<std::string> out;
    for (const auto& p : app::find_legacy_installs()) out.push_back(files::path_text(p));
    return out;
  };
  return a;
}

}  // namespace

const OtherAreas& other_areas() {
  // A local static is initialised once even when several threads make the first call, and the
  // returned reference stays valid after it.
  static const OtherAreas real = make_real();
  return real;
}

}  // namespace vy::commands
