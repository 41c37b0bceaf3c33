// The synchronous commands that belong to no other area: diagnostics, the workspace folder, start at
// login, keep awake, opening the main window from the bubble, notifications and the pending update. They
// run on the main thread and always answer a value: failures of the steps they call become values.
#pragma once

#include <optional>
#include <string>

#include "app/states.h"
#include "commands/other_areas.h"
#include "commands/records.h"
#include "shell/shell.h"

namespace vy::commands {

// In this order: version, executable path, older installations, the pending-update check (which may
// remove a marker that took effect), the node's data folder (may wait for the Task Scheduler), workspace.
DebugInfo debug_info(shell::App& app, const OtherAreas& areas);

// The workspace folder from the preferences, created when it is the default one.
std::string get_workspace();

// Whether start at login is on; false when that cannot be read.
bool get_autostart(shell::App& app);
// Turns it on or off (a failure is dropped) and answers as get_autostart.
bool set_autostart(shell::App& app, bool enabled);

bool get_keep_awake(app::KeepAwakeState& state);
// Starts or stops the worker and saves the `keep_awake` preference, all under the state's lock; stopping
// waits for the worker's thread. Answers whether a worker runs now.
bool set_keep_awake(app::KeepAwakeState& state, bool enabled, const OtherAreas& areas);

// Brings the main window forward, then sends "vy://open-target" with `target` to it when there is one.
void bubble_open_main(shell::App& app, const std::optional<shell::Json>& target, const OtherAreas& areas);

// A desktop notification titled `title` (as given, also when empty), with `body` unless it is empty.
// Answers whether it was shown.
bool notify_attention(shell::App& app, const std::string& title, const std::string& body);

// Forgets the verified package and the running download's version, and advances the generation, so that
// work still in flight knows it was cancelled. One lock at a time.
void clear_pending_update(app::PendingUpdateState& pending);

}  // namespace vy::commands
