// The application's own commands, called by name from the pages.
#pragma once

#include "commands/other_areas.h"
#include "shell/shell.h"

namespace vy::commands {

// Picks the body by the command's exact name and answers through `respond`, exactly once: synchronous
// bodies at once on the calling (main) thread, asynchronous ones from a task on the run time's blocking
// pool, which reads its arguments, runs the body and answers when it is done. Any other name is answered
// "Command {name} not found". Arguments are read in order (injected states first, then the page's) and
// the first that fails is the answer.
void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond);

// The same with the other areas' bodies given; `areas` must outlive every task this call spawns.
void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond, const OtherAreas& areas);

}  // namespace vy::commands
