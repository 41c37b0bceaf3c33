// Plain TCP connections to this machine's loopback address, with the time-outs a blocking client needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "core/result.h"

namespace vy::os {

class TcpStream {
 public:
  TcpStream() = default;
  // Takes ownership of a connected socket (a descriptor, or a Winsock SOCKET).
  explicit TcpStream(std::intptr_t socket) : fd_(socket) {}
  TcpStream(TcpStream&& o) noexcept;
  TcpStream& operator=(TcpStream&& o) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream();

  // Every later read (write) that blocks longer than this fails.
  Result<void> set_timeouts(std::chrono::milliseconds read, std::chrono::milliseconds write);
  // Sends all of `data`; a write interrupted by a signal is repeated.
  Result<void> write_all(std::string_view data);
  // Waits until a read would not block (data, the end of the stream, an error) for at most `timeout`:
  // true when it would not, false when the time ran out.
  Result<bool> wait_readable(std::chrono::milliseconds timeout);
  // Up to `size` bytes; 0 at the end of the stream. A time-out is a failure.
  Result<std::size_t> read_some(char* buffer, std::size_t size);
  // Whether the server end of this connection (one that connect_loopback opened) belongs to the user this
  // process runs as: true, false when another user's program holds it, or why the system could not tell.
  // Another account on the machine can listen on a loopback port before we do, so nothing secret may be
  // sent before this says true. The connection itself is judged, not whoever listens on the port now:
  // a listener that takes the port after the check never receives what is sent on this connection.
  Result<bool> peer_is_this_user() const;

 private:
  std::intptr_t fd_ = -1;
};

// Connects to 127.0.0.1:`port`, giving up after `timeout`, or within a few milliseconds of a request of
// `stop`. Fails with the system's text (refused, timed out, ...) or "cancelled".
Result<TcpStream> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout, std::stop_token stop = {});

// How often waits that a stop request ends look at it.
inline constexpr std::chrono::milliseconds kStopCheck{20};

}  // namespace vy::os
