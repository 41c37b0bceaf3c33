#include "app/state_dir.h"

#include <string>

namespace vy::app {
namespace {

// Environment values are UTF-8; a plain std::string would be read in the ANSI code page on Windows.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::filesystem::path state_dir(const os::Env& env) {
  if (auto dir = env.get("VYAGENT_STATE_DIR")) return utf8_path(*dir);
  if (auto appdata = env.get("APPDATA")) return utf8_path(*appdata) / "vyagent-desktop";
  return utf8_path(env.get("HOME").value_or(".")) / ".config" / "vyagent-desktop";
}

}  // namespace vy::app
