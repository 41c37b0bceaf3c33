// A window manager on the test's virtual display, for tests of what the real program does under one: the
// display has none by itself. Started on construction (when the program is installed), ready once it has
// announced itself on the root window, and ended with the object.
#pragma once

#include <X11/Xatom.h>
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

class WindowManager {
 public:
  // `program` is looked up on PATH; `ready()` tells whether it runs and manages the display.
  explicit WindowManager(const std::string& program) {
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, program.c_str(), &io, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&io);
    started_ = pid_ > 0;
    if (started_) ready_ = wait_until_managing(std::chrono::seconds(30));
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool started() const { return started_; }  // false: the program is not installed
  bool ready() const { return ready_; }

 private:
  // A manager that follows the window-manager hints names its check window on the root window once it has
  // taken the display over.
  bool wait_until_managing(std::chrono::seconds limit) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool found = false;
    for (auto end = std::chrono::steady_clock::now() + limit; !found && std::chrono::steady_clock::now() < end;) {
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                             &data) == Success)
        found = count == 1;
      if (data) XFree(data);
      if (!found) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;  // it gave up (another manager, no display)
        if (pid_ <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    XCloseDisplay(d);
    return found;
  }

  pid_t pid_ = -1;
  bool started_ = false;
  bool ready_ = false;
};

}  // namespace vy::test_support
