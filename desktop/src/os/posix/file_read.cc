#include "os/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vy::os {
namespace {

using Kind = ReadRefusal::Kind;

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

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      ReadRefusal* refusal) {
  const std::string name = display(path);
  auto refuse = [&](Kind kind, int error_number, const std::string& why) -> Error {
    if (refusal) *refusal = ReadRefusal{kind, error_number};
    return err("cannot read " + name + ": " + why);
  };
  auto too_large = [&] { return refuse(Kind::too_large, 0, "larger than " + std::to_string(max_bytes) + " bytes"); };

  Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) {
    int e = errno;
    // ELOOP is how O_NOFOLLOW reports a link as the last component.
    if (e == ELOOP) return refuse(Kind::link, e, "it is a symbolic link");
    return refuse(e == ENOENT || e == ENOTDIR ? Kind::missing : Kind::cannot_open, e, std::strerror(e));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return refuse(Kind::read_error, errno, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(Kind::not_regular, 0, "not a regular file");
  if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > max_bytes) return too_large();

  // The size seen now is a hint only: the file may grow while it is read, so the cap is enforced on the
  // bytes actually read (one more than allowed is enough to know). The bytes go straight into the result.
  const std::size_t limit = max_bytes + 1;
  std::string text(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size) + 1), '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got >= limit) break;
      text.resize(std::min<std::size_t>(limit, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(Kind::read_error, errno, std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_bytes) return too_large();
  text.resize(got);
  return text;
}

}  // namespace vy::os
