// Process start-up, run and exit.
#pragma once

#include <memory>
#include <string>

#include "app/prefs.h"
#include "app/startup/setup.h"
#include "config/catalogue.h"
#include "os/env.h"
#include "shell/shell.h"

namespace vy::app {

// Reads the preferences, settles the workspace folder, assembles the shell, builds the application from
// its context and runs the event loop. The local node starts while the shell builds, as soon as this
// process has won the single-instance claim; the setup hook takes it (`services.ensure_local_node` is what
// starts it). Page calls of the app's own commands go to `invoke`; the setup hook
// uses `services`. Answers the process exit code: the loop's, or 101 after a fatal start-up error (written
// to standard error).
int run(shell::Shell& shell, std::shared_ptr<const config::Catalogue> web_files, shell::InvokeHandler invoke,
        const os::Env& env = os::system_env(), SetupServices services = {});

// Stops what this program started before the process ends: on ExitRequested and Exit it kills the node
// child (without waiting) and stops and joins the keep-awake worker. Other events are ignored.
void on_run_event(shell::App& app, shell::RunEvent event);

}  // namespace vy::app
