/*
 * Opens client connections to a port on the IPv4 loopback address and carries bytes over them with
 * Winsock. connect_loopback starts Winsock, connects in non-blocking mode so that a time-out and a
 * stop request can end the wait, then puts the socket back to blocking mode and hands it over as a
 * TcpStream. From there set_timeouts bounds the blocking sends and receives, while wait_readable
 * waits with its own limit. A TcpStream owns its socket, with -1 standing for none, and failures
 * come back as the system's text for the Winsock code.
 */
#include "os/tcp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "os/windows/wide.h"

namespace vy::os {
namespace {

SOCKET sock(std::intptr_t s) { return static_cast<SOCKET>(s); }

std::string wsa_text(int code) { return windows::error_text(static_cast<DWORD>(code)); }

// Winsock needs starting once per process; it is never stopped, as sockets may live until exit.
Result<void> start_winsock() {
  // Threads that arrive together wait for the first to finish, and a failed start is kept: later
  // calls report the same code without trying again.
  static std::once_flag once;
  static int failed = 0;
  std::call_once(once, [] {
    WSADATA data;
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before
    // Winsock has started.
    failed = ::WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (failed) return err(wsa_text(failed));
  return {};
}

}  // namespace

// Leaves -1 behind, so the moved-from stream's destructor does not close the socket now held here.
TcpStream::TcpStream(TcpStream&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
  // Without this check a self-move would close the socket and then keep its dead number.
  if (this != &o) {
    if (fd_ != -1) ::closesocket(sock(fd_));
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

TcpStream::~TcpStream() {
  if (fd_ != -1) ::closesocket(sock(fd_));
}

Result<void> TcpStream::set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write) {
  // Winsock takes the time-outs as a DWORD of milliseconds (0 would mean none at all).
  DWORD r = static_cast<DWORD>(std::max<long long>(read.count(), 1));
  DWORD w = static_cast<DWORD>(std::max<long long>(write.count(), 1));
  if (::setsockopt(sock(fd_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&r), sizeof r) != 0 ||
      ::setsockopt(sock(fd_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&w), sizeof w) != 0) {
    return err(wsa_text(::WSAGetLastError()));
  }
  return {};
}

// Loops because send may take only part of a chunk. On an error some of the data may already have
// gone out, and the caller is not told how much.
Result<void> TcpStream::write_all(std::string_view data) {
  while (!data.empty()) {
    // send takes an int length, so the size is capped before the cast; 2.5 MiB needs at least
    // three calls.
    int chunk = static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20));
    int sent = ::send(sock(fd_), data.data(), chunk, 0);
    if (sent == SOCKET_ERROR) return err(wsa_text(::WSAGetLastError()));
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// True also when the peer has closed, since a receive would then return at once; false means the
// time ran out. A negative timeout counts as 0 and only polls.
Result<bool> TcpStream::wait_readable(std::chrono::milliseconds timeout) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(sock(fd_), &readable);
  long long ms = std::max<long long>(timeout.count(), 0);
  // Whole seconds and the rest in microseconds: 1500 ms becomes 1 and 500000.
  timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  int n = ::select(0, &readable, nullptr, nullptr, &tv);
  if (n == SOCKET_ERROR) return err(wsa_text(::WSAGetLastError()));
  return n > 0;
}

// A result of 0 for a non-zero size means the peer has closed its side. Running out the receive
// time-out is an error, not 0.
Result<std::size_t> TcpStream::read_some(char* buffer, std::size_t size) {
  int got = ::recv(sock(fd_), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
  if (got == SOCKET_ERROR) return err(wsa_text(::WSAGetLastError()));
  return static_cast<std::size_t>(got);
}

Result<TcpStream> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, std::stop_token stop) {
  if (auto started = start_winsock(); !started) return err(started.error());
  // Not inheritable: a child started meanwhile must not keep the connection open.
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return err(wsa_text(::WSAGetLastError()));
  // From here the stream owns the socket, so each early return below closes it.
  TcpStream stream(static_cast<std::intptr_t>(s));
  u_long nonblocking = 1;
  if (::ioctlsocket(s, FIONBIO, &nonblocking) != 0) return err(wsa_text(::WSAGetLastError()));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Read at once, before another Winsock call can replace it. WSAEWOULDBLOCK only says that the
    // connect is under way.
    int e = ::WSAGetLastError();
    if (e != WSAEWOULDBLOCK) return err(wsa_text(e));
    // A refused connection shows in the exception set; Windows retries a refused loopback connect for a
    // while before it reports it, so the time-out bounds that wait too.
    fd_set writable, failed;
    // Fixed once, so the short waits below add up to the timeout instead of restarting it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (stop.stop_requested()) return err("cancelled");
      // select overwrites the sets with its findings, so they are filled anew on each pass.
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Waits at most kStopCheck at a time, so that a stop request is noticed between slices.
      long long ms = std::clamp<long long>(left.count(), 0, kStopCheck.count());
      timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
      int n = ::select(0, nullptr, &writable, &failed, &tv);
      if (n == SOCKET_ERROR) return err(wsa_text(::WSAGetLastError()));
      if (n > 0) break;
      // True only when the slice covered all the time left. If kStopCheck were 50 ms, 120 ms left
      // would give a slice of 50 and another pass, while 20 left would give 20 and end here. A
      // zero timeout still gets one poll.
      if (left.count() <= ms) return err(wsa_text(WSAETIMEDOUT));
    }
    int so_error = 0;
    int len = sizeof so_error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0) {
      return err(wsa_text(::WSAGetLastError()));
    }
    if (so_error != 0) return err(wsa_text(so_error));
    // Reached when the socket is marked failed but SO_ERROR held no code.
    if (FD_ISSET(s, &failed)) return err(wsa_text(WSAECONNREFUSED));
  }
  // Back to blocking: reads and writes are bounded by the socket time-outs instead.
  nonblocking = 0;
  if (::ioctlsocket(s, FIONBIO, &nonblocking) != 0) return err(wsa_text(::WSAGetLastError()));
  return stream;
}

}  // namespace vy::os
