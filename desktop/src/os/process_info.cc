/*
 * Reads the /proc/self/exe link, answering nothing when that fails or yields an empty path.
 */
#include "os/process_info.h"

#include <system_error>

namespace vy::os {

std::optional<std::filesystem::path> current_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

}  // namespace vy::os
