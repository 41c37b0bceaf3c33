// The update commands, as the command table calls them. Each runs on a run-time worker and may block.
#pragma once

#include "app/states.h"
#include "shell/shell.h"

namespace vy::update {

// `UpdateInfo` {version, notes} of a newer release, or null.
Result<shell::Json> check_for_update(shell::App& app);
// Downloads and verifies the newer release's package, reporting "vy://update-progress"; answers null.
Result<shell::Json> download_update(shell::App& app, app::PendingUpdateState& pending);
// Installs the verified package and restarts; answers null when the install could not start.
Result<shell::Json> install_update(shell::App& app, app::PendingUpdateState& pending);

}  // namespace vy::update
