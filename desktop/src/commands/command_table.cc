#include "commands/command_table.h"

namespace vy::commands {

void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
  if (call.name == "app_version") {
    respond(shell::Json(app.context().package.version));
    return;
  }
  respond(err("Command " + call.name + " not found"));
}

}  // namespace vy::commands
