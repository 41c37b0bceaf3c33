#include "app/locations.h"

#include <system_error>

namespace vy::app {

std::filesystem::path resolve_workspace_dir(const std::optional<std::string>& preference, const os::Env& env) {
  if (preference && !preference->empty()) return *preference;
  auto home = env.get("HOME");
  if (!home) home = env.get("USERPROFILE");
  std::filesystem::path dir = std::filesystem::path(home.value_or(".")) / "VYAgent";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace vy::app
