/*
 * Opens a C stream on a wide path, widening the mode one character at a time and keeping at most
 * seven, so the terminator stays.
 */
#include "os/c_file.h"

namespace vy::os {

CFile open_c_file(const std::filesystem::path& path, const char* mode) {
  wchar_t wide_mode[8] = {};
  for (int i = 0; i < 7 && mode[i]; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return CFile(::_wfopen(path.c_str(), wide_mode), &std::fclose);
}

}  // namespace vy::os
