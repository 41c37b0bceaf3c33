#include "update/file_io.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vy::update {

File open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  wmode += L"N";  // not inherited
  return File(_wfopen(path.c_str(), wmode.c_str()));
#else
  std::string m = std::string(mode) + "e";  // O_CLOEXEC: an installer started meanwhile must not hold it
  return File(std::fopen(path.c_str(), m.c_str()));
#endif
}

Result<void> flush_file(std::FILE* f) {
  if (std::fflush(f) != 0) return err(last_error_text());
  return {};
}

Result<void> sync_file(std::FILE* f) {
#ifdef _WIN32
  if (_commit(_fileno(f)) != 0) return err(last_error_text());
#else
  if (fsync(fileno(f)) != 0) return err(last_error_text());
#endif
  return {};
}

void start_writeback(std::FILE* f) {
#ifdef __linux__
  if (std::fflush(f) == 0) sync_file_range(fileno(f), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)f;
#endif
}

std::string last_error_text() { return std::generic_category().message(errno); }

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vy::update
