/*
 * Bodies of commands that answer directly from the app, the preferences or shared state. Calls
 * into other areas go through the `OtherAreas` passed in. The setters for autostart and keep-awake
 * answer the state reached, not the one requested.
 */
#include "commands/sync_bodies.h"

#include "app/locations.h"
#include "app/prefs.h"
#include "commands/events.h"
#include "files/path_text.h"

namespace vy::commands {

DebugInfo debug_info(shell::App& app, const OtherAreas& areas) {
  DebugInfo info;
  info.version = app.context().package.version;
  info.exe_path = areas.current_exe_path();
  info.legacy_installs = areas.find_legacy_installs();
  // Needs `info.version`, so the version is filled in first.
  info.pending_update = areas.check_pending_update(info.version);
  info.data_dir = areas.node_data_dir();
  info.workspace = get_workspace();
  return info;
}

std::string get_workspace() {
  return files::path_text(app::resolve_workspace_dir(app::load_desktop_prefs().workspace));
}

// A failed query counts as off.
bool get_autostart(shell::App& app) { return app.autostart().is_enabled().value_or(false); }

bool set_autostart(shell::App& app, bool enabled) {
  (void)(enabled ? app.autostart().enable() : app.autostart().disable());
  // Asks again instead of echoing `enabled`, so a failed switch shows in the answer.
  return get_autostart(app);
}

bool get_keep_awake(app::KeepAwakeState& state) {
  std::lock_guard lock(state.mu);
  return state.worker.has_value();
}

bool set_keep_awake(app::KeepAwakeState& state, bool enabled, const OtherAreas& areas) {
  // Held to the end, so two calls cannot both start a worker or save their preferences out of
  // order.
  std::lock_guard lock(state.mu);
  if (enabled && !state.worker) {
    state.worker.emplace(areas.start_keep_awake());
  } else if (!enabled && state.worker) {
    // Taken out of the state before it is stopped; readers still wait for the lock until the join
    // is done.
    auto worker = std::move(*state.worker);
    state.worker.reset();
    worker.stop_and_join();
  }
  const bool running = state.worker.has_value();
  // The preferences lock is taken after the state's, as everywhere.
  app::update_desktop_prefs([running](app::DesktopPrefs& prefs) { prefs.keep_awake = running; });
  return running;
}

void bubble_open_main(shell::App& app, const std::optional<shell::Json>& target, const OtherAreas& areas) {
  // The window is shown before the target is sent.
  areas.show_main_window(app);
  if (target) emit_open_target(app, *target);
}

bool notify_attention(shell::App& app, const std::string& title, const std::string& body) {
  auto shown = app.notify(title, body);
  // True needs both a call that succeeded and a true value in it.
  return shown.ok() && *shown;
}

void clear_pending_update(app::PendingUpdateState& pending) {
  {
    // Each lock is released before the next is taken, so this function sets no order among the
    // three.
    std::lock_guard lock(pending.ready_mu);
    pending.ready_package.reset();
  }
  {
    std::lock_guard lock(pending.downloading_mu);
    pending.downloading_version.reset();
  }
  {
    std::lock_guard lock(pending.generation_mu);
    ++pending.generation;
  }
}

}  // namespace vy::commands
