// A loopback TCP server that answers one connection with scripted raw bytes, for testing the HTTP client
// against exact, partial, slow and malformed answers. Test code only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vy::node::testing {

class RawServer {
 public:
  struct Piece {
    std::string bytes;
    std::chrono::milliseconds delay_before{0};
  };
  // `hold`: how long the connection stays open after the last piece, unless the client closes it first.
  RawServer(std::vector<Piece> pieces, std::chrono::milliseconds hold) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, pieces = std::move(pieces), hold] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[2048];
      while (request_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<size_t>(n));
      }
      for (auto& p : pieces) {
        std::this_thread::sleep_for(p.delay_before);
        ::send(c, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
      }
      // Hold the connection open until the client closes it or `hold` passes.
      pollfd pf{c, POLLIN, 0};
      auto until = std::chrono::steady_clock::now() + hold;
      while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (::poll(&pf, 1, static_cast<int>(left.count())) <= 0) break;
        if (::recv(c, buf, sizeof buf, 0) <= 0) break;
      }
      ::close(c);
    });
  }
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // Valid once the answer has been sent.
  const std::string& request() const { return request_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string request_;
  std::thread thread_;
};

}  // namespace vy::node::testing
