/*
 * Opens files under the condition that the path names a regular file, then reads, writes, resizes
 * and flushes through the descriptor. Both public ways of opening go through one checked open, and
 * the object owns the descriptor until it is moved from or destroyed. Writes follow the file
 * position, whereas read_at takes its own offset.
 */
#include "os/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vy::os {
namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

}  // namespace

Result<RegularFile> RegularFile::open(const std::filesystem::path& path, int flags) {
  // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps a FIFO from
  // stalling the open before its type is known. The mode matters only when O_CREAT makes the file.
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return err(errno == ELOOP ? "a symbolic link, not a file" : errno_text(errno));
  // Takes ownership before the checks, so their error returns close the descriptor. fstat then
  // examines what was opened, not whatever the path names by now.
  RegularFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return err("not a regular file");
  return file;
}

Result<RegularFile> RegularFile::open_existing(const std::filesystem::path& path, bool writable) {
  return open(path, writable ? O_RDWR : O_RDONLY);
}

Result<RegularFile> RegularFile::open_or_create(const std::filesystem::path& path) { return open(path, O_RDWR | O_CREAT); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::uint64_t> RegularFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return err(errno_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// pread leaves the file position alone, so reading does not disturb a following write_all. The
// count can be short, and is 0 at the end of the file.
Result<std::size_t> RegularFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  for (;;) {
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(errno_text(errno));
  }
}

Result<void> RegularFile::truncate_to(std::uint64_t size) {
  // ftruncate does not move the file position; without the seek, a write after shrinking would
  // start beyond the new end and leave a gap of zeros.
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
    return err(errno_text(errno));
  return {};
}

Result<void> RegularFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> RegularFile::sync() {
  if (::fsync(fd_) != 0) return err(errno_text(errno));
  return {};
}

void RegularFile::start_writeback() {
#ifdef __linux__
  // Offset 0 with length 0 covers the file to its end. This only starts writing dirty pages and
  // promises no durability; that takes sync().
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace vy::os
