// The desktop program's entry.
#include "app/startup/run.h"
#include "app/state_dir.h"
#include "commands/command_table.h"
#include "shell/gtk/gtk_shell.h"

int main() {
  auto shell = vy::shell::gtk::make_gtk_shell({vy::app::state_dir() / "webview"});
  auto invoke = [](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder respond) {
    vy::commands::handle_invoke(app, call, std::move(respond));
  };
  return vy::app::run(*shell, vy::config::embedded_catalogue(), invoke);
}
