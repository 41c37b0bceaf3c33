// The desktop program's entry.
#include <cstdio>
#include <cstdlib>

#include "app/startup/run.h"
#include "app/startup/shell_module.h"
#include "app/state_dir.h"
#include "commands/command_table.h"
#include "os/file_write.h"
#include "shell/instance/render_device.h"

int main() {
  // First, while the process has one thread: it changes the environment the toolkit reads as it starts.
  vy::shell::instance::keep_toolkit_off_gl_without_gpu();
  // The web view's storage holds the Hub sign-in: made private before the engine opens anything there, and
  // what an earlier version or the engine's last run left readable to others is made private again. That
  // walks the engine's whole store (its cache can hold thousands of files), so it runs once the node's
  // start has begun rather than ahead of it.
  const auto web_data = vy::app::web_storage_dir();
  auto make_storage_private = [web_data] {
    (void)vy::os::create_private_dirs(web_data);
    vy::app::make_state_private();
  };
  auto shell = vy::app::make_module_shell({vy::app::gtk_shell_module_path(), {web_data}, make_storage_private});
  auto invoke = [](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder respond) {
    vy::commands::handle_invoke(app, call, std::move(respond));
  };
  int code = vy::app::run(*shell, vy::config::embedded_catalogue(), invoke);
  // The exit handlers have stopped the node and the keep-awake worker. A command body may still be in
  // flight on its own thread (a wait the stop has not reached yet, a transfer between two reads): the
  // process ends now rather than waiting for it or tearing objects down under it.
  std::fflush(nullptr);
  std::_Exit(code);
}
