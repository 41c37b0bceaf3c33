/*
 * Opens disk files and reads, writes, resizes and flushes them through one owned C runtime
 * descriptor. Both ways of opening share the same checks, which turn away reparse points, devices
 * and folders. The descriptor's position is shared state: read_at and truncate_to move it, and
 * write_all writes from wherever it stands.
 */
#include "os/regular_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "os/windows/wide.h"

namespace vy::os {
namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

}  // namespace

// Windows opens no FIFO under a plain file name, and a link is refused by looking at the name's own entry
// before opening; binary mode and no inheritance are what matter for the descriptor.
Result<RegularFile> RegularFile::open(const std::filesystem::path& path, int flags) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would look
  // like a reparse point and could never be created.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return err("a symbolic link, not a file");
  int fd = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return err(errno_text(errno));
  // From here the object owns fd, so the early returns below close it.
  RegularFile file(fd);
  if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != FILE_TYPE_DISK) return err("not a regular file");
  struct _stat64 st {};
  if (::_fstat64(fd, &st) != 0) return err(errno_text(errno));
  if (!(st.st_mode & _S_IFREG)) return err("not a regular file");
  return file;
}

Result<RegularFile> RegularFile::open_existing(const std::filesystem::path& path, bool writable) {
  return open(path, writable ? _O_RDWR : _O_RDONLY);
}

Result<RegularFile> RegularFile::open_or_create(const std::filesystem::path& path) { return open(path, _O_RDWR | _O_CREAT); }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = other.fd_;
    // Leaves the source empty, so that its destructor does not close the descriptor now held here.
    other.fd_ = -1;
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::_close(fd_);
}

Result<std::uint64_t> RegularFile::size() const {
  struct _stat64 st {};
  if (::_fstat64(fd_, &st) != 0) return err(errno_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::size_t> RegularFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  if (::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return err(errno_text(errno));
  // One read may return fewer bytes than asked, and 0 at the end of the file. The cap keeps the
  // count within _read's int result.
  int n = ::_read(fd_, buffer.data(), static_cast<unsigned>(std::min<std::size_t>(buffer.size(), 1 << 30)));
  if (n < 0) return err(errno_text(errno));
  return static_cast<std::size_t>(n);
}

Result<void> RegularFile::truncate_to(std::uint64_t size) {
  // Growing the file fills the new part with zeros. The seek puts the position at the new end, so
  // a following write_all continues there.
  if (::_chsize_s(fd_, static_cast<__int64>(size)) != 0 || ::_lseeki64(fd_, static_cast<__int64>(size), SEEK_SET) < 0)
    return err(errno_text(errno));
  return {};
}

Result<void> RegularFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    int n = ::_write(fd_, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30)));
    if (n < 0) return err(errno_text(errno));
    // A write may be partial: if 3 of 10 bytes go out, the next round sends the other 7.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> RegularFile::sync() {
  if (::_commit(fd_) != 0) return err(errno_text(errno));
  return {};
}

// No asynchronous write-back request on Windows; the final sync does all the work.
void RegularFile::start_writeback() {}

}  // namespace vy::os
