#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/terminal_text.h"

namespace vy::os {
namespace {

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The filter's own process: reads the pipe until every writer is gone, and writes the escaped text on the
// standard error it inherited. Only system calls and the allocation-free escaper: it is a fork of a
// process with threads.
[[noreturn]] void run_filter(int from) {
  constexpr std::size_t kChunk = 4096;
  unsigned char in[kChunk + 4];
  char out[(kChunk + 4) * 12 + 1];
  std::size_t kept = 0;
  for (;;) {
    ssize_t got = ::read(from, in + kept, kChunk);
    if (got < 0 && errno == EINTR) continue;
    bool end = got <= 0;
    std::size_t have = kept + (end ? 0 : static_cast<std::size_t>(got));
    std::size_t used = 0;
    std::size_t n = escape_terminal_text(in, have, end, out, &used);
    write_all(2, out, n);
    kept = have - used;
    std::memmove(in, in + used, kept);
    if (end) ::_exit(0);
  }
}

}  // namespace

Result<void> escape_standard_error() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return err(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(p[0]);
    ::close(p[1]);
    return err(std::string("fork: ") + std::strerror(e));
  }
  if (pid == 0) {
    // Ctrl+C on the terminal reaches the whole process group: the filter stays to pass on the last lines.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    // Only the pipe and the standard descriptors: an inherited socket (the single-instance one, a node's)
    // must not outlive the program in here.
    if (p[0] != 3) {
      ::dup2(p[0], 3);
    }
    ::syscall(SYS_close_range, 4u, ~0u, 0u);  // the write end among them: the pipe ends with its last writer
    run_filter(3);
  }
  ::close(p[0]);
  // dup2 leaves the copy inheritable: the processes started from now on write through the filter too.
  if (::dup2(p[1], 2) < 0) {
    int e = errno;
    ::close(p[1]);
    return err(std::string("dup2: ") + std::strerror(e));
  }
  ::close(p[1]);
  return {};
}

}  // namespace vy::os
