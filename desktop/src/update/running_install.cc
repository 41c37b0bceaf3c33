/*
 * Gathers the running program's path, folder and older installations into one value, and turns an
 * optional folder into quoted text for messages.
 */
#include "update/running_install.h"

#include "app/locations.h"
#include "app/quote.h"

namespace vy::update {
namespace fs = std::filesystem;

RunningInstall running_install(const os::Env& env) {
  return RunningInstall{app::current_exe_path(), app::current_exe_dir(), app::find_legacy_installs(env)};
}

std::string debug_form(const std::optional<fs::path>& folder) {
  if (!folder) return "None";
  return "Some(" + app::quote_literal(path_text(*folder)) + ")";
}

}  // namespace vy::update
