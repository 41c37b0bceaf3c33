// A regular file held open for reading and writing at positions, for files in the program's own folders
// that someone else could have planted: opening never follows a link in the last component and never
// blocks, so a FIFO or a device under the expected name cannot hang the caller (for example while it holds
// a lock) or feed it endless bytes; only a regular file is answered. Not inherited by child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.h"

namespace vy::os {

class RegularFile {
 public:
  // The file that is there; errors are the system's text, "a symbolic link, not a file" or
  // "not a regular file".
  static Result<RegularFile> open_existing(const std::filesystem::path& path, bool writable = false);
  // Creates the file (private to the user), or opens the one there, under the same rules; its size is what
  // was there.
  static Result<RegularFile> open_or_create(const std::filesystem::path& path);

  RegularFile(RegularFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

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
  // Asks the system to begin writing the file's data to the disk now, without waiting, so that a final
  // sync of a large file has little left to do. A hint: does nothing where the system has no such call.
  void start_writeback();

 private:
  explicit RegularFile(int fd) : fd_(fd) {}
  static Result<RegularFile> open(const std::filesystem::path& path, int flags);
  int fd_ = -1;  // a C run-time descriptor on every platform
};

}  // namespace vy::os
