// The application's own commands, called by name from the pages.
#pragma once

#include "shell/shell.h"

namespace vy::commands {

// Picks the body by the command's exact name and answers through `respond`: synchronous bodies at once
// on the main thread, asynchronous ones from a task on the run time.
void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond);

}  // namespace vy::commands
