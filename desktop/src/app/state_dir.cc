#include "app/state_dir.h"

#include <string>

#include "core/utf8.h"

namespace vy::app {

// Environment values are UTF-8: read as a plain string they would be taken in the ANSI code page on Windows.
std::filesystem::path state_dir(const os::Env& env) {
  if (auto dir = env.get("VYAGENT_STATE_DIR")) return utf8_to_path(*dir);
  if (auto appdata = env.get("APPDATA")) return utf8_to_path(*appdata) / "vyagent-desktop";
  return utf8_to_path(env.get("HOME").value_or(".")) / ".config" / "vyagent-desktop";
}

}  // namespace vy::app
