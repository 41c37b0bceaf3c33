/*
 * Wraps fopen; unique_ptr skips fclose when the open failed.
 */
#include "os/c_file.h"

namespace vy::os {

CFile open_c_file(const std::filesystem::path& path, const char* mode) {
  return CFile(std::fopen(path.c_str(), mode), &std::fclose);
}

}  // namespace vy::os
