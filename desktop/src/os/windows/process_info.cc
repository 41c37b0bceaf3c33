/*
 * Finds the path of the running program, doubling the buffer until the name fits.
 */
#include "os/process_info.h"

#include "os/windows/wide.h"

namespace vy::os {

std::optional<std::filesystem::path> current_exe() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    // A truncated name returns the full buffer size, so only a smaller n is complete.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);  // truncated: a long path beyond MAX_PATH
  }
}

}  // namespace vy::os
