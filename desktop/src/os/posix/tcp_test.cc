/*
 * Exercises TcpStream against real loopback sockets: a refused port, an echo with an orderly
 * close, and a peer that never writes. The kernel completes connections to a listening socket by
 * itself, so a client can connect without the test calling accept.
 */
#include "os/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace vy::os {
namespace {

using namespace std::chrono_literals;

// A listening socket on a free loopback port that never accepts: connections queue in the backlog.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    // The address was bound with port 0, which lets the kernel choose a free one; getsockname has
    // just read it back.
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(Tcp, RefusedPortFailsAtOnce) {
  uint16_t port;
  {
    Listener l;
    port = l.port;
  }  // now closed
  auto started = std::chrono::steady_clock::now();
  auto s = connect_loopback(port, 800ms);
  EXPECT_FALSE(s);
  // Well under the 800 ms allowed for connecting, so a refusal that was only noticed at the
  // time-out fails the test.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
}

TEST(Tcp, EchoesThroughAnAcceptedConnection) {
  Listener l;
  // Echoes one message and closes, which gives the client first its data and then the end of the
  // stream.
  std::thread server([&] {
    int c = ::accept(l.fd, nullptr, nullptr);
    char buf[16];
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    ::send(c, buf, static_cast<size_t>(n), 0);
    ::close(c);
  });
  auto s = connect_loopback(l.port, 800ms);
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE(s->set_timeouts(900ms, 800ms));
  ASSERT_TRUE(s->write_all("ping"));
  char buf[16];
  auto n = s->read_some(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "ping");
  // The server's close must arrive as a successful read of 0 bytes, not as an error.
  auto end = s->read_some(buf, sizeof buf);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0u);
  server.join();
}

TEST(Tcp, ReadTimesOutOnASilentPeer) {
  Listener l;  // the connection completes in the backlog; nobody ever writes
  auto s = connect_loopback(l.port, 800ms);
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE(s->set_timeouts(100ms, 100ms));
  auto started = std::chrono::steady_clock::now();
  char buf[4];
  EXPECT_FALSE(s->read_some(buf, sizeof buf));
  auto took = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the read really waited, with 10 ms of slack below the limit; the
  // upper one shows that the limit took effect.
  EXPECT_GE(took, 90ms);
  EXPECT_LT(took, 1s);
}

}  // namespace
}  // namespace vy::os
