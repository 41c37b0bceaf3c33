// A system tray on the test's virtual display, for tests of what the program does where its icon is shown:
// the display has none by itself. A small XEmbed tray panel started on construction (when it is installed),
// ready once it owns the screen's tray selection, and ended with the object.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace vy::test_support {

class TrayHost {
 public:
  TrayHost() {
    // A panel along the bottom right, as wide as the icons it holds.
    const char* argv[] = {"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                          "--height", "32", "--SetDockType", "true", nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, argv[0], &io, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&io);
    started_ = pid_ > 0;
    if (started_) ready_ = wait_until_owning(std::chrono::seconds(60));
  }
  ~TrayHost() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool started() const { return started_; }  // false: the panel is not installed
  bool ready() const { return ready_; }

 private:
  // A tray takes the screen's "_NET_SYSTEM_TRAY_S<n>" selection once it accepts icons. The limit only ends
  // a hang: the panel may take long to start on a busy machine.
  bool wait_until_owning(std::chrono::seconds limit) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
    Atom selection = XInternAtom(d, name.c_str(), False);
    bool owned = false;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      owned = XGetSelectionOwner(d, selection) != None;
      if (owned) break;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up (no display, another tray)
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    return owned;
  }

  pid_t pid_ = -1;
  bool started_ = false;
  bool ready_ = false;
};

}  // namespace vy::test_support
