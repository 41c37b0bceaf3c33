// A loopback server run by another user of this machine, as an attacker would run one: a child process
// that drops to the account "nobody" before it listens, answers every request 200 {"status":"ok"} (a
// health answer, and a yes to whatever key comes), and hands every byte it receives to the test. Only a
// test that runs as root can make one. Test code only (Linux).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace vy::os::test_support {

class OtherUserServer {
 public:
  static constexpr uid_t kNobody = 65534;

  // Nothing when this process cannot start a server under another user (not root, or the system refused).
  // `port` 0 takes a free one.
  static std::unique_ptr<OtherUserServer> start(std::uint16_t port = 0) {
    if (::geteuid() != 0) return nullptr;
    int ready[2], seen[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(seen, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return nullptr;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
      for (int fd : {ready[0], ready[1], seen[0], seen[1]}) ::close(fd);
      return nullptr;
    }
    if (pid == 0) serve(port, ready[1], seen[1]);  // never returns
    ::close(ready[1]);
    ::close(seen[1]);
    std::uint16_t bound = 0;
    bool got = ::read(ready[0], &bound, sizeof bound) == static_cast<ssize_t>(sizeof bound);
    ::close(ready[0]);
    std::unique_ptr<OtherUserServer> server(new OtherUserServer(pid, bound, seen[0]));
    if (!got || bound == 0) return nullptr;
    return server;
  }

  ~OtherUserServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(seen_);
  }

  std::uint16_t port() const { return port_; }

  // Every byte any client sent the server so far. It serves one connection after the other, so a last
  // connection of the test's own, once answered, shows that every earlier one has been read to its end.
  std::string received() {
    static const char kMark[] = "GET /--end-of-test-- HTTP/1.1\r\n\r\n";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      (void)::send(fd, kMark, sizeof kMark - 1, MSG_NOSIGNAL);
      char sink[256];
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
    }
    ::close(fd);
    // The mark is in the pipe once the server has read it: wait for it there.
    std::string all;
    char piece[4096];
    pollfd p{seen_, POLLIN, 0};
    while (all.find(kMark) == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      ssize_t n = ::read(seen_, piece, sizeof piece);
      if (n <= 0) break;
      all.append(piece, static_cast<size_t>(n));
    }
    auto mark = all.find(kMark);
    return mark == std::string::npos ? all : all.substr(0, mark);
  }

 private:
  OtherUserServer(pid_t pid, std::uint16_t port, int seen) : pid_(pid), port_(port), seen_(seen) {}

  // The child: only calls that are safe after a fork from a process with threads.
  [[noreturn]] static void serve(std::uint16_t port, int ready, int seen) {
    std::uint16_t bound = 0;
    int fd = -1;
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::getuid() == kNobody) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 64) == 0 &&
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        bound = ntohs(a.sin_port);
    }
    (void)::write(ready, &bound, sizeof bound);
    if (bound == 0) ::_exit(1);
    static const char kAnswer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\nConnection: close\r\n\r\n"
        "{\"status\":\"ok\"}";
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        (void)::write(seen, buf, static_cast<size_t>(n));
        if (::memmem(buf, static_cast<size_t>(n), "\r\n\r\n", 4)) {
          (void)::send(c, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
          break;
        }
      }
      ::close(c);
    }
  }

  pid_t pid_;
  std::uint16_t port_;
  int seen_;
};

}  // namespace vy::os::test_support
