// Who holds the server end of a loopback connection, on Linux: the kernel's socket table names the user
// that created every socket, the server end of our own connection among them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "os/c_file.h"
#include "os/posix/proc_net_tcp.h"
#include "os/tcp.h"

namespace vy::os {
namespace {

using posix::TcpEndpoint;

std::optional<TcpEndpoint> endpoint_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &v4.sin_addr, 4);
    return posix::ipv4_endpoint(bytes, ntohs(v4.sin_port));
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    TcpEndpoint e;
    std::memcpy(e.address.data(), &v6.sin6_addr, 16);
    e.port = ntohs(v6.sin6_port);
    return e;
  }
  return std::nullopt;
}

enum class Lookup { found, absent, unreadable };

// The uid of the socket whose own end is `server` and whose peer is `client`, from one table.
Lookup find_socket_uid(const char* table, const TcpEndpoint& server, const TcpEndpoint& client, std::uint32_t& uid,
                       int& error) {
  CFile file = open_c_file(table, "re");
  if (!file) {
    error = errno;
    return Lookup::unreadable;
  }
  // Line by line: a busy machine's table can be long, and only one line matters.
  std::string line;
  char piece[512];
  while (std::fgets(piece, sizeof piece, file.get())) {
    line += piece;
    if (line.back() != '\n' && !std::feof(file.get())) continue;
    auto socket = posix::parse_tcp_socket_line(line);
    line.clear();
    if (socket && posix::is_live_socket(*socket, server, client)) {
      uid = socket->uid;
      return Lookup::found;
    }
  }
  return Lookup::absent;
}

}  // namespace

Result<bool> TcpStream::peer_is_this_user() const {
  int fd = static_cast<int>(fd_);
  sockaddr_storage mine{}, theirs{};
  socklen_t mine_len = sizeof mine, theirs_len = sizeof theirs;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mine_len) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_len) != 0)
    return err(std::strerror(errno));
  auto client = endpoint_of(mine);
  auto server = endpoint_of(theirs);
  if (!client || !server) return err("not a TCP connection");

  // The server end is in the table from the moment our connect completes (as a connection its listener has
  // yet to accept, under the listener's user). Only when the system answers a flood of connections with
  // cookies does it wait for our last handshake packet, which is on its way through the loopback device:
  // a short second look finds it then.
  bool readable = false;
  int error = 0;
  for (int look = 0; look < 3; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Without IPv6 the second table does not exist; one readable table is enough.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
      std::uint32_t uid = 0;
      switch (find_socket_uid(table, *server, *client, uid, error)) {
        // The kernel records the creator's file-system user, which is the effective one unless changed.
        case Lookup::found: return uid == static_cast<std::uint32_t>(::geteuid());
        case Lookup::absent: readable = true; break;
        case Lookup::unreadable: break;
      }
    }
  }
  if (!readable) return err(std::string("cannot read the system's socket table: ") + std::strerror(error));
  return err("the system's socket table does not list the connection");
}

}  // namespace vy::os
