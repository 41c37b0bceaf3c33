#include "app/state_dir.h"

#include <string>

#include "core/utf8.h"
#include "os/file_write.h"

namespace vy::app {

// Environment values are UTF-8: read as a plain string they would be taken in the ANSI code page on Windows.
std::filesystem::path state_dir(const os::Env& env) {
  if (auto dir = env.get("VYAGENT_STATE_DIR")) return utf8_to_path(*dir);
  if (auto appdata = env.get("APPDATA")) return utf8_to_path(*appdata) / "vyagent-desktop";
  return utf8_to_path(env.get("HOME").value_or(".")) / ".config" / "vyagent-desktop";
}

std::filesystem::path web_storage_dir(const os::Env& env) { return state_dir(env) / "webview"; }

void make_state_private(const os::Env& env) {
  auto state = state_dir(env);
  if (state.empty()) return;  // the current folder is not the program's to change
  (void)os::make_private(state, false);
  (void)os::make_private(web_storage_dir(env), true);
}

}  // namespace vy::app
