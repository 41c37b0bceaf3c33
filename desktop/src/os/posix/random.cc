/*
 * Fills a buffer with random bytes from getrandom, and turns to /dev/urandom for whatever is still
 * missing if that call fails.
 */
#include "os/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vy::os {

Result<void> fill_random(std::span<std::uint8_t> out) {
  // Counts the bytes filled across both loops, so the device continues where getrandom stopped. An
  // empty span succeeds without a system call.
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a kernel without getrandom: the device below
    }
    got += static_cast<std::size_t>(n);
  }
  if (got == out.size()) return {};

  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(std::string("no random source: ") + std::strerror(errno));
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read of 0 sets no errno, so EIO stands for it; the code is saved before close can
      // overwrite errno.
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      return err(std::string("no random source: ") + std::strerror(e));
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return {};
}

}  // namespace vy::os
