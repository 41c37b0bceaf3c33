#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

extern char** environ;

namespace vy::os {
namespace {

std::string errno_text(int code) { return std::strerror(code); }

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and default dispositions, whatever the calling thread
    // (a GTK main loop, a pool worker) has set up for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, kFlags);
  }
  static constexpr short kFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}

// Reads both pipes to their end without letting either fill up and block the program.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  char buf[8192];
  while (out_fd || err_fd) {
    pollfd fds[2];
    int n = 0;
    Fd* owners[2];
    std::string* sinks[2];
    if (out_fd) fds[n] = {out_fd.get(), POLLIN, 0}, owners[n] = &out_fd, sinks[n++] = &out;
    if (err_fd) fds[n] = {err_fd.get(), POLLIN, 0}, owners[n] = &err_fd, sinks[n++] = &err;
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        owners[i]->reset();
      }
    }
  }
}

class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  ~PosixChild() override {
    // Released without a wait: reap it if it has already ended; a child still running keeps running.
    if (!reaped_.load()) ::waitpid(pid_, nullptr, WNOHANG);
  }
  int pid() const override { return pid_; }
  void kill() override {
    // Once reaped, the id may belong to another process.
    if (reaped_.load()) return;
    // The child leads its own process group, so this also ends what it started itself.
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  }
  void wait() override {
    if (reaped_.exchange(true)) return;
    wait_for(pid_);
  }
  bool has_exited() override {
    if (reaped_.load()) return true;
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got != pid_) return false;
    reaped_.store(true);
    return true;
  }

 private:
  pid_t pid_;
  std::atomic<bool> reaped_{false};
};

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::map<std::string, size_t> index;
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    index[entry.substr(0, entry.find('='))] = out.size();
    out.push_back(std::move(entry));
  }
  for (auto& [name, value] : added) {
    std::string entry = name + "=" + value;
    if (auto it = index.find(name); it != index.end()) {
      out[it->second] = std::move(entry);
    } else {
      index[name] = out.size();
      out.push_back(std::move(entry));
    }
  }
  return out;
}

class PosixRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> run(const std::vector<std::string>& argv, Console) override {
    if (argv.empty()) return err("no program given");
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(errno_text(errno));
    Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return err(errno_text(errno));
    Fd err_r(err_pipe[0]), err_w(err_pipe[1]);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out_w.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_w.get(), 2);
    auto args = c_argv(argv);
    pid_t pid = 0;
    // glibc reports a program that cannot be executed here, as the start failure it is.
    int rc = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    if (rc != 0) return err(errno_text(rc));
    out_w.reset();
    err_w.reset();

    ProcessOutput result;
    drain(out_r, err_r, result.out, result.err);
    result.exit_code = wait_for(pid);
    return result;
  }

  Result<std::unique_ptr<ChildProcess>> spawn_detached(const SpawnRequest& request) override {
    if (request.argv.empty()) return err("no program given");
    Fd log;
    // The log is the user's alone; a link or FIFO planted in its place is not followed or waited on (the
    // output then goes to the null device).
    if (request.log_file)
      log.reset(::open(request.log_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                       0600));

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    if (log) {
      posix_spawn_file_actions_adddup2(&setup.actions, log.get(), 1);
      posix_spawn_file_actions_adddup2(&setup.actions, log.get(), 2);
    } else {
      posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (request.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, request.cwd->c_str());
    // Its own process group: no terminal signal meant for us reaches it, and a kill reaches all of it.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setflags(&setup.attr, SpawnSetup::kFlags | POSIX_SPAWN_SETPGROUP);

    auto env_text = merged_environment(request.env);
    auto envp = c_argv(env_text);
    auto args = c_argv(request.argv);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), envp.data());
    if (rc != 0) return err(errno_text(rc));
    return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
  }
};

}  // namespace

ProcessRunner& system_process_runner() {
  static PosixRunner runner;
  return runner;
}

int current_pid() { return static_cast<int>(::getpid()); }

}  // namespace vy::os
