// A helper program on the test's virtual display (a window manager, a tray panel): started quietly on
// construction when it is installed, ready once the display shows what it announces, and ended with the
// object. The display has none of these by itself.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vy::test_support {

class DisplayHelper {
 public:
  // `argv[0]` is looked up on PATH. `announced` reads the display and tells whether the helper has taken
  // it over; it is asked until it says so, the helper gives up, or `limit` ends a hang (a busy machine may
  // start it slowly).
  DisplayHelper(const std::vector<std::string>& argv, const std::function<bool(Display*)>& announced,
                std::chrono::seconds limit) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &io, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&io);
    started_ = pid_ > 0;
    if (started_) ready_ = wait_until(announced, limit);
  }
  ~DisplayHelper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DisplayHelper(const DisplayHelper&) = delete;
  DisplayHelper& operator=(const DisplayHelper&) = delete;

  bool started() const { return started_; }  // false: the program is not installed
  bool ready() const { return ready_; }

 private:
  bool wait_until(const std::function<bool(Display*)>& announced, std::chrono::seconds limit) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool found = false;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      found = announced(d);
      if (found) break;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up (no display, another one in its place)
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return found;
  }

  pid_t pid_ = -1;
  bool started_ = false;
  bool ready_ = false;
};

}  // namespace vy::test_support
