// Who holds the server end of a loopback connection, on Windows: the system's TCP table names the process
// that owns each connection, and that process's token names its user.
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/tcp.h"
#include "os/windows/socket_owner.h"
#include "os/windows/wide.h"

namespace vy::os {
namespace {

struct Endpoint {
  unsigned char address[16]{};  // IPv4 in its IPv6-mapped form, as a dual-stack socket shows it
  USHORT port = 0;               // host order
  bool operator==(const Endpoint& o) const { return port == o.port && std::memcmp(address, o.address, 16) == 0; }
};

Endpoint mapped_ipv4(DWORD address_in_network_order, USHORT port) {
  Endpoint e;
  e.address[10] = e.address[11] = 0xFF;
  std::memcpy(e.address + 12, &address_in_network_order, 4);
  e.port = port;
  return e;
}

Result<Endpoint> endpoint_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    return mapped_ipv4(v4.sin_addr.s_addr, ntohs(v4.sin_port));
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    Endpoint e;
    std::memcpy(e.address, &v6.sin6_addr, 16);
    e.port = ntohs(v6.sin6_port);
    return e;
  }
  return err("not a TCP connection");
}

// The table's ports are in network order in the low 16 bits.
USHORT table_port(DWORD port) { return ntohs(static_cast<u_short>(port & 0xFFFF)); }

// The system's table of one address family, with the owning process of every connection.
Result<std::vector<unsigned char>> tcp_table(ULONG family) {
  std::vector<unsigned char> table(16 * 1024);
  for (int tries = 0; tries < 8; ++tries) {
    DWORD size = static_cast<DWORD>(table.size());
    DWORD r = ::GetExtendedTcpTable(table.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
    if (r == NO_ERROR) return table;
    if (r != ERROR_INSUFFICIENT_BUFFER) return err(windows::error_text(r));
    table.resize(size + 4096);  // connections come and go between the two calls
  }
  return err("the system's TCP table keeps growing");
}

// The process that owns the connection whose own end is `server` and whose peer is `client`, as the table
// names it (0 when it names none); nothing when the table does not list the connection.
Result<std::optional<DWORD>> owning_process(const Endpoint& server, const Endpoint& client) {
  std::string failure;
  if (auto t = tcp_table(AF_INET)) {
    auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(t->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const auto& r = rows->table[i];
      if (mapped_ipv4(r.dwLocalAddr, table_port(r.dwLocalPort)) == server &&
          mapped_ipv4(r.dwRemoteAddr, table_port(r.dwRemotePort)) == client && r.dwState != MIB_TCP_STATE_TIME_WAIT)
        return std::optional<DWORD>(r.dwOwningPid);
    }
  } else {
    failure = t.error();
  }
  // A server listening on the IPv6 wildcard takes IPv4 connections too; its table shows them mapped.
  if (auto t = tcp_table(AF_INET6)) {
    auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(t->data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const auto& r = rows->table[i];
      Endpoint local, remote;
      std::memcpy(local.address, r.ucLocalAddr, 16);
      local.port = table_port(r.dwLocalPort);
      std::memcpy(remote.address, r.ucRemoteAddr, 16);
      remote.port = table_port(r.dwRemotePort);
      if (local == server && remote == client && r.dwState != MIB_TCP_STATE_TIME_WAIT)
        return std::optional<DWORD>(r.dwOwningPid);
    }
  } else if (!failure.empty()) {
    return err("cannot read the system's TCP table: " + failure);
  }
  return std::optional<DWORD>();
}

// The user (SID) a process runs as, copied out of its token.
Result<std::vector<unsigned char>> process_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return err(windows::last_error_text());
  windows::Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> info(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, info.data(), size, &size))
    return err(windows::last_error_text());
  auto* user = reinterpret_cast<const TOKEN_USER*>(info.data());
  std::vector<unsigned char> sid(::GetLengthSid(user->User.Sid));
  if (!::CopySid(static_cast<DWORD>(sid.size()), sid.data(), user->User.Sid)) return err(windows::last_error_text());
  return sid;
}

}  // namespace

namespace windows {

Result<bool> process_runs_as_this_user(DWORD pid) {
  if (pid == ::GetCurrentProcessId()) return true;
  // A process of another user may refuse even these limited rights, or its token: its user is then one
  // that could not be told, which callers treat as not ours.
  Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return err("process " + std::to_string(pid) + ": " + last_error_text());
  auto theirs = process_user(process.get());
  if (!theirs) return err("process " + std::to_string(pid) + ": " + theirs.error());
  auto own = process_user(::GetCurrentProcess());
  if (!own) return err(own.error());
  return ::EqualSid(theirs->data(), own->data()) != FALSE;
}

}  // namespace windows

Result<bool> TcpStream::peer_is_this_user() const {
  SOCKET s = static_cast<SOCKET>(fd_);
  sockaddr_storage mine{}, theirs{};
  int mine_len = sizeof mine, theirs_len = sizeof theirs;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&mine), &mine_len) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&theirs), &theirs_len) != 0)
    return err(windows::error_text(static_cast<DWORD>(::WSAGetLastError())));
  auto client = endpoint_of(mine);
  auto server = endpoint_of(theirs);
  if (!client || !server) return err("not a TCP connection");

  auto pid = owning_process(*server, *client);
  if (!pid) return err(pid.error());
  if (!*pid) return err("the system's TCP table does not list the connection");
  // Process 0 owns nothing real (the table gives it to connections it cannot place).
  if (**pid == 0) return err(std::string(windows::kNoOwningProcess));
  return windows::process_runs_as_this_user(**pid);
}

}  // namespace vy::os
