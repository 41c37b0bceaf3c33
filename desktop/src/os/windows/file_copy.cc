#include "os/file_copy.h"

#include "os/windows/wide.h"

namespace vy::os {

// CopyFileW rather than std::filesystem::copy_file: the latter compares inode numbers to refuse copying a
// file onto itself, and on Windows every file reports inode 0, so each overwrite fails as "File exists".
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::CopyFileW(from.c_str(), to.c_str(), FALSE)) return {};
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

// Access denied, 26 (not a DOS disk), sharing violation, lock violation: a running program holds the file.
bool is_file_busy_error(const std::error_code& ec) {
  if (ec.category() == std::system_category()) {
    int v = ec.value();
    if (v == ERROR_ACCESS_DENIED || v == ERROR_NOT_DOS_DISK || v == ERROR_SHARING_VIOLATION ||
        v == ERROR_LOCK_VIOLATION) {
      return true;
    }
  }
  return ec == std::errc::text_file_busy || ec == std::errc::device_or_resource_busy;
}

}  // namespace vy::os
