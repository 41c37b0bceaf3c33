// The kernel's table of TCP sockets (/proc/net/tcp and /proc/net/tcp6), read to learn which user owns the
// far end of a loopback connection: TCP itself carries no peer credentials, and this table is where the
// system says who made each socket.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vy::os::posix {

// One end of a TCP connection. IPv4 addresses are held in their IPv6-mapped form (::ffff:a.b.c.d), as a
// dual-stack socket of the tcp6 table shows them, so that entries of both tables compare alike.
struct TcpEndpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  bool operator==(const TcpEndpoint&) const = default;
};

TcpEndpoint ipv4_endpoint(std::array<std::uint8_t, 4> address, std::uint16_t port);

// One socket of the table.
struct TcpSocketLine {
  TcpEndpoint local;
  TcpEndpoint remote;
  unsigned state = 0;       // the kernel's TCP state number (1 established, 3 a connection not yet accepted, ...)
  std::uint32_t uid = 0;    // who created the socket; a connection not yet accepted shows its listener's
};

// The socket on one line of either table; nothing for the header and for any line that does not parse.
std::optional<TcpSocketLine> parse_tcp_socket_line(std::string_view line);

// Whether `line` is the live socket whose own end is `local` and whose peer is `remote`. A connection in
// TIME_WAIT is only a memory of a closed one: the kernel shows it with uid 0, which says nothing of who
// held it, so it never counts.
bool is_live_socket(const TcpSocketLine& line, const TcpEndpoint& local, const TcpEndpoint& remote);

}  // namespace vy::os::posix
