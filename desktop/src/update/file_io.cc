#include "update/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#endif

namespace vy::update {
namespace {

#ifdef _WIN32
// Windows has no FIFOs or links under plain names that open() would follow silently; the binary flag
// and no inheritance are what matter there.
constexpr int kNoFollow = 0;
constexpr int kNonBlock = 0;
constexpr int kCloseOnExec = _O_BINARY | _O_NOINHERIT;
int open_path(const std::filesystem::path& path, int flags, int mode) { return _wopen(path.c_str(), flags, mode); }
#else
constexpr int kNoFollow = O_NOFOLLOW;
constexpr int kNonBlock = O_NONBLOCK;
constexpr int kCloseOnExec = O_CLOEXEC;
int open_path(const std::filesystem::path& path, int flags, int mode) { return ::open(path.c_str(), flags, mode); }
#endif

std::string errno_text(int e) { return std::generic_category().message(e); }

// Reading in chunks of this size keeps memory flat whatever the package size.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

Result<CacheFile> CacheFile::open_existing(const std::filesystem::path& path, bool writable) {
  int fd = open_path(path, (writable ? O_RDWR : O_RDONLY) | kNoFollow | kNonBlock | kCloseOnExec, 0);
  if (fd < 0) return err(errno == ELOOP ? "a symbolic link, not a file" : last_error_text());
  CacheFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(last_error_text());
  if (!S_ISREG(st.st_mode)) return err("not a regular file");
  return file;
}

Result<CacheFile> CacheFile::open_or_create(const std::filesystem::path& path) {
  int fd = open_path(path, O_RDWR | O_CREAT | kNoFollow | kNonBlock | kCloseOnExec, 0600);
  if (fd < 0) return err(errno == ELOOP ? "a symbolic link, not a file" : last_error_text());
  CacheFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(last_error_text());
  if (!S_ISREG(st.st_mode)) return err("not a regular file");
  return file;
}

CacheFile& CacheFile::operator=(CacheFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

CacheFile::~CacheFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::uint64_t> CacheFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return err(last_error_text());
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::size_t> CacheFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  for (;;) {
#ifdef _WIN32
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) return err(last_error_text());
    int n = _read(fd_, buffer.data(), static_cast<unsigned>(buffer.size()));
#else
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
#endif
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return err(last_error_text());
  }
}

Result<void> CacheFile::truncate_to(std::uint64_t size) {
#ifdef _WIN32
  if (_chsize_s(fd_, static_cast<__int64>(size)) != 0 || _lseeki64(fd_, static_cast<__int64>(size), SEEK_SET) < 0)
    return err(last_error_text());
#else
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
    return err(last_error_text());
#endif
  return {};
}

Result<void> CacheFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    int n = _write(fd_, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30)));
#else
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_error_text());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> CacheFile::sync() {
#ifdef _WIN32
  if (_commit(fd_) != 0) return err(last_error_text());
#else
  if (::fsync(fd_) != 0) return err(last_error_text());
#endif
  return {};
}

void CacheFile::start_writeback() {
#ifdef __linux__
  sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Result<std::uint64_t> read_in_chunks(const std::filesystem::path& path, std::uint64_t max_bytes,
                                     const std::function<void(std::span<const std::uint8_t>)>& consume) {
  auto file = CacheFile::open_existing(path);
  if (!file) return err(file.error());
  auto size = file->size();
  if (!size) return err(size.error());
  if (*size > max_bytes) return err("larger than " + std::to_string(max_bytes) + " bytes");
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t offset = 0;
  for (;;) {
    auto n = file->read_at(offset, buffer);
    if (!n) return err(n.error());
    if (*n == 0) return offset;
    offset += *n;
    // The file may grow while it is read: the cap holds for what was read.
    if (offset > max_bytes) return err("larger than " + std::to_string(max_bytes) + " bytes");
    consume({buffer.data(), *n});
  }
}

std::string last_error_text() { return errno_text(errno); }

std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vy::update
