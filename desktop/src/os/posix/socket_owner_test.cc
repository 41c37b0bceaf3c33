// Who holds the server end of a real loopback connection: this user's listeners (IPv4, and dual-stack IPv6
// whose connections the system lists in its IPv6 table) and, when the test runs as root, a listener of
// the account "nobody".
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "os/posix/other_user_server_for_tests.h"
#include "os/tcp.h"

namespace vy::os {
namespace {

using namespace std::chrono_literals;

// Listens on a free port of 127.0.0.1, or of every address through one IPv6 socket; never accepts, so
// connections wait in its queue.
struct OwnListener {
  int fd = -1;
  std::uint16_t port = 0;
  explicit OwnListener(bool dual_stack) {
    if (dual_stack) {
      fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int v6only = 0;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_any;
      socklen_t len = sizeof a;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) return;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin6_port);
    } else {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) return;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      port = ntohs(a.sin_port);
    }
  }
  ~OwnListener() { ::close(fd); }
};

TEST(PeerOwner, ThisUsersListenersAreOurs) {
  for (bool dual_stack : {false, true}) {
    SCOPED_TRACE(dual_stack ? "IPv6 listener taking IPv4" : "IPv4 listener");
    OwnListener listener(dual_stack);
    if (listener.port == 0) {
      ASSERT_TRUE(dual_stack) << "no IPv4 listener";
      continue;  // a machine without IPv6
    }
    auto waiting = connect_loopback(listener.port, 800ms);
    ASSERT_TRUE(waiting) << waiting.error();
    EXPECT_EQ(waiting->peer_is_this_user().value_or(false), true);
    // Once accepted, the server's end is its own socket: still ours.
    auto accepted = connect_loopback(listener.port, 800ms);
    ASSERT_TRUE(accepted);
    int served = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(served, 0);
    EXPECT_EQ(accepted->peer_is_this_user().value_or(false), true);
    ::close(served);
  }
}

TEST(PeerOwner, AnotherUsersListenerIsNot) {
  auto server = test_support::OtherUserServer::start();
  if (!server) GTEST_SKIP() << "only root can start a server as another user";
  auto stream = connect_loopback(server->port(), 800ms);
  ASSERT_TRUE(stream) << stream.error();
  auto ours = stream->peer_is_this_user();
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_FALSE(*ours);
}

}  // namespace
}  // namespace vy::os
