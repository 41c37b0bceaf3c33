/*
 * Checks the parser for lines of the kernel's TCP tables and the test that picks one connection's
 * live socket. Sample lines cover both address widths, and the malformed ones differ from a good
 * line in one respect or so, to reach separate checks in the parser. The expected addresses assume
 * a little-endian machine, because the parser copies each 32-bit word in memory order.
 */
#include "os/posix/proc_net_tcp.h"

#include <gtest/gtest.h>

namespace vy::os::posix {
namespace {

TcpEndpoint loopback(std::uint16_t port) { return ipv4_endpoint({127, 0, 0, 1}, port); }

TEST(ProcNetTcp, ReadsBothTablesInTheMachinesByteOrder) {
  // As a little-endian machine prints them: 127.0.0.1 is 0100007F, ports are plain hexadecimal.
  auto v4 = parse_tcp_socket_line(
      "   3: 0100007F:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 65534        0 91827 1 "
      "0000000000000000 20 4 30 10 -1");
  ASSERT_TRUE(v4);
  // 0x2253 is 8787 and 0xA1C6 is 41414. The word 0100007F lies in memory as 7F 00 00 01, which is
  // 127.0.0.1.
  EXPECT_EQ(v4->local, loopback(8787));
  EXPECT_EQ(v4->remote, loopback(41414));
  EXPECT_EQ(v4->state, 1u);
  EXPECT_EQ(v4->uid, 65534u);

  // A dual-stack server's end of an IPv4 connection, in the IPv6 table: ::ffff:127.0.0.1.
  auto v6 = parse_tcp_socket_line(
      "   0: 0000000000000000FFFF00000100007F:2253 0000000000000000FFFF00000100007F:A1C6 03 00000000:00000000 "
      "00:00000000 00000000  1000        0 0 1 0000000000000000");
  ASSERT_TRUE(v6);
  // The third word, FFFF0000, lies in memory as 00 00 FF FF and so fills bytes 10 and 11 with FF.
  // That is the mapped form ipv4_endpoint builds, so the two compare equal.
  EXPECT_EQ(v6->local, loopback(8787));
  EXPECT_EQ(v6->remote, loopback(41414));
  EXPECT_EQ(v6->state, 3u);
  EXPECT_EQ(v6->uid, 1000u);
}

TEST(ProcNetTcp, LinesThatDoNotParseAreNoSocket) {
  // The header fails because "sl" does not end in a colon, as does the last line's "3". A uid of
  // -1 fails since the unsigned parse takes no minus sign, and 0100007G fails because parsing
  // stops before the G.
  const char* lines[] = {
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
      "",
      "   3: 0100007F:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000",  // cut short
      "   3: 0100007F:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 -1 0 91827",
      "   3: 0100007F:22535 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 0 0 1",  // port of 5 digits
      "   3: 100007F:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 0 0 1",  // 7 address digits
      "   3: 0100007G:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 0 0 1",
      "   3 0100007F:2253 0100007F:A1C6 01 00000000:00000000 00:00000000 00000000 0 0 1",
  };
  for (const char* line : lines) EXPECT_FALSE(parse_tcp_socket_line(line)) << line;
}

TEST(ProcNetTcp, OnlyTheLiveServerEndOfTheConnectionCounts) {
  TcpEndpoint server = loopback(8787), client = loopback(41414);
  // The uid is fixed at 0 because is_live_socket compares state and endpoints and does not look at
  // it.
  auto line = [](std::uint16_t local, std::uint16_t remote, unsigned state) {
    return TcpSocketLine{loopback(local), loopback(remote), state, 0};
  };
  EXPECT_TRUE(is_live_socket(line(8787, 41414, 1), server, client));
  EXPECT_TRUE(is_live_socket(line(8787, 41414, 3), server, client));  // not yet accepted
  EXPECT_TRUE(is_live_socket(line(8787, 41414, 5), server, client));  // closed for writing, still reading
  EXPECT_FALSE(is_live_socket(line(8787, 41414, 6), server, client));  // TIME_WAIT: shown as uid 0
  // The table lists both ends of a loopback connection, and they differ just in which address is
  // local. Accepting this one would report the client's own user as the server's.
  EXPECT_FALSE(is_live_socket(line(41414, 8787, 1), server, client));  // our own end
  EXPECT_FALSE(is_live_socket(line(8787, 0, 10), server, client));     // the listener
  EXPECT_FALSE(is_live_socket(TcpSocketLine{ipv4_endpoint({127, 0, 0, 2}, 8787), client, 1, 0}, server, client));
}

}  // namespace
}  // namespace vy::os::posix
