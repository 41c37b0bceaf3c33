// The shell the program runs: the GTK shell, loaded as a module only once this launch has claimed the
// single-instance slot and begun the node's start. Loading the toolkit and the web engine costs more than a
// tenth of a second before any of their code runs; the node starts meanwhile instead of after it, and a
// second launch hands itself over without loading them at all.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "shell/gtk/gtk_shell.h"
#include "shell/shell.h"

namespace vy::app {

struct ShellModule {
  std::filesystem::path path;  // the module file
  shell::gtk::GtkShellOptions options;
  // Work the web engine needs done before it opens anything: run just before the module loads, once the
  // node's start has begun (so it does not hold the node back); a second launch never runs it.
  std::function<void()> before_engine;
};

// The module beside the running executable.
std::filesystem::path gtk_shell_module_path();

// A shell whose `build` claims the single-instance slot (when the builder asks for it), calls the builder's
// `first_instance`, runs `before_engine`, then loads the module and builds the module's shell with the rest
// of the builder. A module that cannot be loaded fails the build with the loader's message.
std::unique_ptr<shell::Shell> make_module_shell(ShellModule module);

}  // namespace vy::app
