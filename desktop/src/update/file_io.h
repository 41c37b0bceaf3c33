// The few file operations of the update cache that the standard library does not offer portably: C
// streams opened from a path, and flushing a file's data to the disk.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.h"

namespace vy::update {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a path; `mode` as for fopen ("rb", "wb", "ab"). The file is not inherited by child processes.
File open_file(const std::filesystem::path& path, const char* mode);

// Writes the file's buffered data and asks the system to put it on the disk; the system's text on failure.
Result<void> flush_file(std::FILE* f);
Result<void> sync_file(std::FILE* f);

// Asks the system to begin writing the file's data to the disk now, without waiting, so that the final
// sync of a large download has little left to do. A hint: does nothing where the system has no such call.
void start_writeback(std::FILE* f);

// The text of the last system error (errno).
std::string last_error_text();

// A path from UTF-8 text, on every platform.
std::filesystem::path utf8_path(const std::string& text);

}  // namespace vy::update
