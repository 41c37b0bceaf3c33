#include "os/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vy::os {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

// Splits into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us. Zero gives an
// all-zero timeval, which the socket options take as no time limit.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

}  // namespace

namespace {
int fd_of(std::intptr_t socket) { return static_cast<int>(socket); }
}  // namespace

TcpStream::TcpStream(TcpStream&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
  // Without this check, assigning a stream to itself would close its own socket.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_of(fd_));
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() {
  if (fd_ >= 0) ::close(fd_of(fd_));
}

// Once a limit is set, a recv or send that runs out of time fails with an errno, so callers see it
// as an ordinary error.
Result<void> TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
  timeval r = to_timeval(read), w = to_timeval(write);
  if (::setsockopt(fd_of(fd_), SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) return err(errno_text(errno));
  if (::setsockopt(fd_of(fd_), SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0) return err(errno_text(errno));
  return {};
}

// send may take only part of the data, so the view shrinks until it is empty. After an error, some
// of the data may already have gone out.
Result<void> TcpStream::write_all(std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away gives an error here, not a SIGPIPE for the whole program.
    ssize_t sent = ::send(fd_of(fd_), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return err(errno_text(errno));
    }
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return {};
}

Result<bool> TcpStream::wait_readable(std::chrono::milliseconds timeout) {
  pollfd p{fd_of(fd_), POLLIN, 0};
  for (;;) {
    // poll waits forever on a negative time-out, so a negative value is raised to 0, an immediate
    // check.
    int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(timeout.count(), 0)));
    // A closed or failed connection also counts as readable: true means that a read will not
    // block, not that data is there.
    if (n >= 0) return n > 0;
    if (errno != EINTR) return err(errno_text(errno));
  }
}

Result<std::size_t> TcpStream::read_some(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::recv(fd_of(fd_), buffer, size, 0);
    // 0 is a success and, for a non-empty buffer, means that the peer has closed its side.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return err(errno_text(errno));
  }
}

Result<TcpStream> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, std::stop_token stop) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return err(errno_text(errno));
  // The stream owns the socket from here on, so each error return below closes it.
  TcpStream stream(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return err(errno_text(errno));
    pollfd p{fd, POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (stop.stop_requested()) return err("cancelled");
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Waits at most kStopCheck at a time, so a stop request is noticed between slices; a
      // deadline already past gives 0.
      auto slice = std::clamp<long long>(left.count(), 0, kStopCheck.count());
      int n = ::poll(&p, 1, static_cast<int>(slice));
      if (n > 0) break;
      // Only a slice that covered all the time left is the time-out. With 30 ms left and a slice
      // of 30 this ends; with more left than the slice, the loop goes round again.
      if (n == 0 && left.count() <= slice) return err(errno_text(ETIMEDOUT));
      if (n < 0 && errno != EINTR) return err(errno_text(errno));
    }
    // poll reports the socket writable after a failed connect too; SO_ERROR tells the outcome.
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return err(errno_text(errno));
    if (so_error != 0) return err(errno_text(so_error));
  }
  // Back to blocking: reads and writes are bounded by the socket time-outs instead.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return err(errno_text(errno));
  return stream;
}

}  // namespace vy::os
