#include "os/process_info.h"

#include <mutex>
#include <system_error>

namespace vy::os {

// Read once and kept: after an update has replaced the executable, the system names the running image
// "<path> (deleted)", while a restart must start the new file at the original path.
std::optional<std::filesystem::path> current_exe() {
  static std::mutex mu;
  static std::optional<std::filesystem::path> cached;
  std::lock_guard lock(mu);
  if (!cached) {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !p.empty()) cached = p;
  }
  return cached;
}

}  // namespace vy::os
