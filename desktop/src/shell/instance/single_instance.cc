/*
 * Decides by a file lock which process runs as the instance, and passes the arguments and folder
 * of a later launch to it. The lock's holder listens on a Unix socket; a launch that finds the
 * lock taken connects there, writes one JSON object and closes, and that end of file marks the
 * message as complete. The holder accepts and reads through GLib sources on the default main
 * context, so launches are answered while its main loop runs, and the SecondLaunch callback is
 * called from that loop.
 */
#include "shell/instance/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/types.h"

namespace vy::shell::instance {
namespace {

// 1 MiB. The size is tested after each append, so the data can pass it by at most one 4096-byte
// read before the connection is dropped.
constexpr std::size_t kMaxMessage = 1 << 20;

// The kernel ends each argument with a NUL: "app\0-x\0" yields "app" from 0 to 3, then "-x" from 4
// to 6, and start reaches 7, the size. Empty arguments are kept, and the program name comes first.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string own_folder() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return "";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// The path must leave room for its closing NUL: with Linux's 108-byte sun_path, 107 characters fit
// and 108 are refused rather than cut short.
bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

// One launch's message being read: it ends when the sender closes its side.
struct Incoming {
  int fd;
  std::string data;
  // Borrowed from the listener's handler, which is never freed.
  const SecondLaunch* on_second;
};

// Reads until the socket would block, then keeps the source and the partial message for the next
// wake-up. Every other way out of the loop closes the descriptor, frees the Incoming and removes
// the source.
gboolean on_readable(gint fd, GIOCondition, gpointer p) {
  auto* in = static_cast<Incoming*>(p);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      in->data.append(buf, static_cast<std::size_t>(n));
      if (in->data.size() > kMaxMessage) break;  // not one of ours
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      // Exceptions are off: malformed text gives a discarded value, which is not an object, so it
      // is dropped without a call.
      Json msg = Json::parse(in->data, nullptr, false);
      if (msg.is_object()) {
        std::vector<std::string> args;
        if (msg.contains("args") && msg["args"].is_array())
          for (auto& a : msg["args"])
            if (a.is_string()) args.push_back(a.get<std::string>());
        std::string cwd = msg.contains("cwd") && msg["cwd"].is_string() ? msg["cwd"].get<std::string>() : "";
        (*in->on_second)(args, cwd);
      }
    }
    break;
  }
  ::close(fd);
  delete in;
  return G_SOURCE_REMOVE;
}

gboolean on_connection(gint listener, GIOCondition, gpointer p) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return G_SOURCE_CONTINUE;
  // Only this user's own launches may bring the window forward.
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    return G_SOURCE_CONTINUE;
  }
  g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable,
                new Incoming{fd, {}, static_cast<const SecondLaunch*>(p)});
  return G_SOURCE_CONTINUE;
}

bool listen_for_launches(const std::filesystem::path& socket_path, SecondLaunch on_second) {
  sockaddr_un addr;
  if (!make_address(socket_path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(socket_path.c_str());  // left by an instance that ended; we hold the lock now
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  // Kept for the life of the process, like the socket.
  auto* handler = new SecondLaunch(std::move(on_second));
  g_unix_fd_add(fd, G_IO_IN, on_connection, handler);
  return true;
}

// Hands this launch to the running instance. The instance may have taken the lock a moment ago and not
// be listening yet, so a refused connection is tried again for a while.
bool hand_over(const std::filesystem::path& socket_path) {
  sockaddr_un addr;
  if (!make_address(socket_path, addr)) return false;
  Json msg{{"args", own_arguments()}, {"cwd", own_folder()}};
  // Arguments and folder names may hold bytes that are not UTF-8; a strict dump would throw on
  // them, while this one substitutes the replacement character.
  std::string text = msg.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Fifty tries with 100 ms after each failure give up after about five seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::size_t sent = 0;
      while (sent < text.size()) {
        // Without MSG_NOSIGNAL, a receiver that closes early would end this process with SIGPIPE
        // instead of an error.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
      return sent == text.size();
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

// True tells the caller to carry on as the running program, also when the check itself could not
// be made; false means another process holds the lock, whether or not the hand-over succeeded.
bool claim_single_instance(const std::string& identifier, SecondLaunch on_second) {
  auto dir = runtime_dir();
  if (!dir) {
    std::fprintf(stderr, "single instance: no private runtime folder; running without the check\n");
    return true;
  }
  auto lock_path = *dir / (identifier + ".lock");
  auto socket_path = *dir / (identifier + ".sock");
  // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock held after this process ends.
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    std::fprintf(stderr, "single instance: cannot open %s; running without the check\n", lock_path.c_str());
    return true;
  }
  // The lock ends with the process, however it ends: no stale lock survives a crash.
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    if (!listen_for_launches(socket_path, std::move(on_second)))
      std::fprintf(stderr, "single instance: cannot listen on %s; later launches will not reach this one\n",
                   socket_path.c_str());
    return true;  // the descriptor stays open, holding the lock
  }
  ::close(lock);
  if (!hand_over(socket_path))
    std::fprintf(stderr, "single instance: another instance holds %s but did not answer\n", lock_path.c_str());
  return false;
}

}  // namespace vy::shell::instance
