#include "os/file_copy.h"

namespace vy::os {

std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec;
}

// A program being run (ETXTBSY) or a file a device holds.
bool is_file_busy_error(const std::error_code& ec) {
  return ec == std::errc::text_file_busy || ec == std::errc::device_or_resource_busy;
}

}  // namespace vy::os
