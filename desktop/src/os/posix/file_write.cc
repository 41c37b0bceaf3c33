/*
 * Creates, tightens and extends files and folders that belong to one user, reporting each failure
 * as text with the path and the system's reason. A durable new file takes three calls in order:
 * create_private_dirs for its folder, write_new_file_synced for the bytes, then sync_folder for
 * the folder entry that names it. make_private repairs modes that already exist on disk, while
 * append_to_private_file repairs its own file as it goes. Descriptors are held in Fd, so early
 * returns close them.
 */
#include "os/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vy::os {
namespace fs = std::filesystem;
namespace {

std::string display(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The error number comes in as an argument, so errno is read before the string building here can
// change it.
Error failed(const char* what, const fs::path& path, int error_number) {
  return err(std::string(what) + " " + display(path) + ": " + std::strerror(error_number));
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes all of `text`, retrying short writes and interruptions.
bool write_all(int fd, std::string_view text) {
  // If write takes 4 of 10 bytes, the next round sends the remaining 6. Empty text succeeds
  // without a write, and on failure errno is left for the caller.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<void> create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  // The missing folders, innermost last.
  std::vector<fs::path> missing;
  // Climbs from `dir` to the nearest path that stat can read. For "a/b/c" with only "a" present,
  // it collects "a/b/c" and "a/b", and the reversed loop below creates "a/b" first. stat follows
  // links, so a link to a folder counts as a folder.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return failed("create", p, ENOTDIR);
      break;
    }
    missing.push_back(p);
    // The root is its own parent, so without this check the climb would never end if stat failed
    // there too.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the same folder at the same moment; that is fine.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return failed("create", *it, errno);
  }
  return {};
}

Result<void> make_private(const fs::path& dir, bool whole_tree) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return failed("cannot read", dir, errno);
  if (!S_ISDIR(st.st_mode)) return failed("cannot make private", dir, ENOTDIR);
  // The mask 07777 includes the setuid, setgid and sticky bits, so 01700 is also reset to 0700.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return failed("cannot make private", dir, errno);
  if (!whole_tree) return {};
  std::error_code ec;
  // The walk never enters a link (the iterator's default); each entry is judged by lstat, and chmod is
  // given only real folders and regular files.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // An entry that vanished since it was listed is skipped.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // Zero means leave the entry alone, as for links, FIFOs and sockets. A folder is given 0700
    // before the increment that descends into it, so one its owner could not read can be opened by
    // then.
    mode_t want = S_ISDIR(st.st_mode) ? 0700 : S_ISREG(st.st_mode) ? 0600 : 0;
    if (want && (st.st_mode & 07777) != want && ::chmod(it->path().c_str(), want) != 0)
      return failed("cannot make private", it->path(), errno);
  }
  if (ec) return err("cannot make private " + display(dir) + ": " + ec.message());
  return {};
}

Result<void> write_new_file_synced(const fs::path& path, std::string_view text) {
  // O_EXCL makes an existing name an error, and that return comes before any unlink, so a file
  // already there survives.
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (file.fd < 0) return failed("cannot create", path, errno);
  if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) {
    // Saved first because unlink may overwrite errno.
    int e = errno;
    ::unlink(path.c_str());
    return failed("cannot write", path, e);
  }
  // The descriptor is taken out of the guard so that close can be checked here and the destructor
  // does not close the same number again.
  int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return failed("cannot write", path, e);
  }
  return {};
}

Result<void> sync_folder(const fs::path& dir) {
  // The parent_path of a bare file name such as "f" is empty and stands for the current folder.
  fs::path folder = dir.empty() ? fs::path(".") : dir;
  Fd fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (fd.fd < 0) return failed("cannot open", folder, errno);
  if (::fsync(fd.fd) != 0) return failed("cannot sync", folder, errno);
  return {};
}

Result<void> append_to_private_file(const fs::path& path, std::string_view text) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no reader. A FIFO that does have one
  // opens, and is then turned away by the S_ISREG check.
  Fd file{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600)};
  if (file.fd < 0) return failed("cannot open", path, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return failed("cannot append to", path, EINVAL);
  // A file made readable to others by an earlier version is made private again.
  if ((st.st_mode & 077) != 0) (void)::fchmod(file.fd, st.st_mode & 0700);
  if (!write_all(file.fd, text)) return failed("cannot append to", path, errno);
  return {};
}

}  // namespace vy::os
