#include "os/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vy::os {
namespace {

std::string display(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const std::string name = display(path);
  Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    int e = errno;
    // ELOOP is how O_NOFOLLOW reports a link as the last component.
    if (e == ELOOP) return err("cannot read " + name + ": it is a symbolic link");
    return err("cannot read " + name + ": " + std::strerror(e));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return err("cannot read " + name + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return err("cannot read " + name + ": not a regular file");
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > max_bytes)
    return err("cannot read " + name + ": larger than " + std::to_string(max_bytes) + " bytes");

  std::string text;
  // The size seen now is a hint only: the file may grow while it is read, so the cap is enforced on the
  // bytes actually read (one more than allowed is enough to know).
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    std::size_t want = sizeof buffer;
    std::size_t room = max_bytes + 1 - text.size();
    if (want > room) want = room;
    ssize_t n = ::read(file.fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err("cannot read " + name + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > max_bytes)
      return err("cannot read " + name + ": larger than " + std::to_string(max_bytes) + " bytes");
  }
  return text;
}

}  // namespace vy::os
