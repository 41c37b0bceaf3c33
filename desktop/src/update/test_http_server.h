// A small HTTP/1.1 file server on loopback for the updater's tests and benchmark. Test code only.
//
// It serves byte strings by path, answers "Range: bytes=N-" with 206 and Content-Range, and can be told,
// request by request, to misbehave: ignore the range, answer 416 or another status, cut the connection
// or stall after some body bytes, hold the body until the test lets it go, corrupt a byte, leave out the
// length, state a range that starts elsewhere, or redirect. Every request is recorded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vy::update::testing {

struct Misbehaviour {
  bool ignore_range = false;             // answer 200 with the whole file
  bool answer_416 = false;               // 416 to a request with a range
  std::optional<int> status{};             // this status with a short text body
  std::optional<std::uint64_t> cut_after{};    // close the connection after this many body bytes
  std::optional<std::uint64_t> stall_after{};  // after this many body bytes send nothing more, until stopped
  bool stall_before_head = false;        // read the request and never answer
  std::optional<std::uint64_t> hold_after{};   // after this many body bytes wait for release_hold()
  bool corrupt = false;                  // flip the bits of the last body byte
  bool no_length = false;                // no Content-Length; the body ends when the connection closes
  bool unknown_total = false;            // Content-Range "bytes N-M/*"
  bool shifted_range = false;            // Content-Range starts one byte after the asked offset
  std::optional<std::string> redirect_to{};  // 302 to this address
};

struct RecordedRequest {
  std::string path;
  std::optional<std::string> range{};
  std::string user_agent;
};

class TestHttpServer {
 public:
  TestHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TestHttpServer() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    cv_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    for (auto& t : workers_) t.join();
  }

  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  void serve(const std::string& path, std::string body) {
    std::lock_guard lock(mu_);
    files_[path] = std::make_shared<const std::string>(std::move(body));
  }
  // The next requests of `path` misbehave in this order; later ones are answered normally.
  void misbehave(const std::string& path, Misbehaviour m) {
    std::lock_guard lock(mu_);
    plans_[path].push_back(m);
  }
  void misbehave_always(const std::string& path, Misbehaviour m) {
    std::lock_guard lock(mu_);
    always_[path] = m;
  }
  // Waits until a held response has sent its bytes and is waiting.
  void wait_until_held() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return held_ > 0 || stopping_; });
  }
  void release_hold() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  std::uint64_t body_bytes_sent() const { return sent_.load(); }

 private:
  void accept_loop() {
    for (;;) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      workers_.emplace_back([this, fd] {
        handle(fd);
        std::lock_guard l(mu_);
        std::erase(open_, fd);
        ::close(fd);
      });
    }
  }

  static std::optional<std::string> header(const std::string& head, const std::string& name) {
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
      pos += 2;
      size_t colon = head.find(':', pos);
      size_t end = head.find("\r\n", pos);
      if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
      std::string key = head.substr(pos, colon - pos);
      for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (key == name) {
        std::string value = head.substr(colon + 1, end - colon - 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
      }
    }
    return std::nullopt;
  }

  bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  void handle(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    size_t sp1 = head.find(' ');
    size_t sp2 = head.find(' ', sp1 + 1);
    std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    RecordedRequest rec{path, header(head, "range"), header(head, "user-agent").value_or("")};

    Misbehaviour m;
    std::shared_ptr<const std::string> file;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(rec);
      auto plan = plans_.find(path);
      if (plan != plans_.end() && !plan->second.empty()) {
        m = plan->second.front();
        plan->second.pop_front();
      } else if (auto a = always_.find(path); a != always_.end()) {
        m = a->second;
      }
      if (auto f = files_.find(path); f != files_.end()) file = f->second;
    }

    if (m.stall_before_head) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_; });
      return;
    }
    if (m.redirect_to) {
      std::string resp = "HTTP/1.1 302 Found\r\nLocation: " + *m.redirect_to +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      send_all(fd, resp.data(), resp.size());
      return;
    }
    if (!file || m.status) {
      int status = m.status.value_or(404);
      std::string body = "error " + std::to_string(status);
      std::string resp = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      send_all(fd, resp.data(), resp.size());
      return;
    }

    const std::string& data = *file;
    std::uint64_t start = 0;
    std::string status_line = "HTTP/1.1 200 OK\r\n";
    std::string extra;
    if (rec.range && rec.range->starts_with("bytes=") && !m.ignore_range) {
      std::uint64_t offset = std::stoull(rec.range->substr(6));
      if (m.answer_416 || offset >= data.size()) {
        std::string resp = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                           std::to_string(data.size()) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send_all(fd, resp.data(), resp.size());
        return;
      }
      start = offset;
      status_line = "HTTP/1.1 206 Partial Content\r\n";
      std::uint64_t stated = m.shifted_range ? start + 1 : start;
      extra = "Content-Range: bytes " + std::to_string(stated) + "-" + std::to_string(data.size() - 1) + "/" +
              (m.unknown_total ? std::string("*") : std::to_string(data.size())) + "\r\n";
    }
    std::string resp = status_line + extra;
    if (!m.no_length) resp += "Content-Length: " + std::to_string(data.size() - start) + "\r\n";
    resp += "Connection: close\r\n\r\n";
    if (!send_all(fd, resp.data(), resp.size())) return;

    // Sent straight from the stored bytes: the benchmark serves hundreds of megabytes.
    std::string_view body = std::string_view(data).substr(start);
    std::uint64_t limit = body.size();
    std::optional<std::uint64_t> pause{};
    if (m.cut_after) limit = std::min<std::uint64_t>(limit, *m.cut_after);
    if (m.stall_after) pause = std::min<std::uint64_t>(limit, *m.stall_after);
    if (m.hold_after) pause = std::min<std::uint64_t>(limit, *m.hold_after);

    std::uint64_t sent = 0;
    auto send_upto = [&](std::uint64_t end) {
      constexpr std::uint64_t kChunk = 1 << 20;
      while (sent < end) {
        std::uint64_t n = std::min(kChunk, end - sent);
        bool last = sent + n == body.size();
        if (m.corrupt && last) --n;  // the last byte goes out on its own, flipped
        if (n > 0 && !send_all(fd, body.data() + sent, n)) return false;
        sent += n;
        sent_ += n;
        if (m.corrupt && last) {
          char flipped = static_cast<char>(~body.back());
          if (!send_all(fd, &flipped, 1)) return false;
          ++sent;
          ++sent_;
        }
      }
      return true;
    };
    if (pause) {
      if (!send_upto(*pause)) return;
      std::unique_lock lock(mu_);
      ++held_;
      cv_.notify_all();
      if (m.stall_after) {
        cv_.wait(lock, [&] { return stopping_; });
        return;
      }
      cv_.wait(lock, [&] { return released_ || stopping_; });
      --held_;
      if (stopping_) return;
    }
    send_upto(limit);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool released_ = false;
  int held_ = 0;
  std::vector<int> open_;
  std::map<std::string, std::shared_ptr<const std::string>> files_;
  std::map<std::string, std::deque<Misbehaviour>> plans_;
  std::map<std::string, Misbehaviour> always_;
  std::vector<RecordedRequest> requests_;
  std::atomic<std::uint64_t> sent_{0};
};

}  // namespace vy::update::testing
