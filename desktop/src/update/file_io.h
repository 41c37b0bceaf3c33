// The file operations of the update cache: files opened by descriptor under the cache's rules, flushing a
// file's data to the disk, and a path from UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/result.h"

namespace vy::update {

// A file of the update cache, open for reading and writing. Opening never follows a link in the last
// component and never blocks: a FIFO or a device planted under a cache name would otherwise hang the
// updater while it holds the cache's lock, or feed it endless bytes. Only a regular file is answered.
// Not inherited by child processes (an installer started meanwhile must not hold it).
class CacheFile {
 public:
  // The file that is there; errors are the system's text or "not a regular file".
  static Result<CacheFile> open_existing(const std::filesystem::path& path, bool writable = false);
  // Creates the file (0600), or opens the one there, under the same rules; its size is what was there.
  static Result<CacheFile> open_or_create(const std::filesystem::path& path);

  CacheFile(CacheFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  CacheFile& operator=(CacheFile&& other) noexcept;
  CacheFile(const CacheFile&) = delete;
  CacheFile& operator=(const CacheFile&) = delete;
  ~CacheFile();

  // The current size, or the system's error text.
  Result<std::uint64_t> size() const;
  // Reads up to buffer.size() bytes at `offset`; 0 at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;
  // Cuts the file to `size` bytes and puts the write position there.
  Result<void> truncate_to(std::uint64_t size);
  // Writes all of `bytes` at the write position.
  Result<void> write_all(std::span<const std::uint8_t> bytes);
  // Asks the system to put the file's data on the disk and waits for it.
  Result<void> sync();
  // Asks the system to begin writing the file's data to the disk now, without waiting, so that the final
  // sync of a large download has little left to do. A hint: does nothing where the system has no such call.
  void start_writeback();

 private:
  explicit CacheFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Feeds the content of the regular file at `path` to `consume` in bounded chunks, in order, never holding
// more than one chunk; refuses a file larger than `max_bytes`. Answers the number of bytes read.
Result<std::uint64_t> read_in_chunks(const std::filesystem::path& path, std::uint64_t max_bytes,
                                     const std::function<void(std::span<const std::uint8_t>)>& consume);

// The text of the last system error (errno).
std::string last_error_text();

// A path from UTF-8 text, on every platform.
std::filesystem::path utf8_path(const std::string& text);

}  // namespace vy::update
