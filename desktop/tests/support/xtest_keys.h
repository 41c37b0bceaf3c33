// Real key presses and clicks for tests and benchmarks of the real program under a virtual display: they go
// through the X server's XTEST extension, so the program receives them as it receives a person's, through
// GTK and the web engine's own input queues. The typist has an X connection of its own and is meant to run
// on a thread of its own: the program's main loop must stay free to take the events while it types.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vy::test_support {

// Wall-clock milliseconds since the epoch, the clock a page reads as performance.timeOrigin + now().
inline double epoch_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

class XTestKeys {
 public:
  XTestKeys() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("no X display");
    int event, error, major, minor;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      throw std::runtime_error("the X server has no XTEST extension");
    }
    shift_ = XKeysymToKeycode(display_, XK_Shift_L);
  }
  ~XTestKeys() { XCloseDisplay(display_); }
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;

  // Types `text` (printable ASCII and newlines), one key every `interval` on a fixed schedule, so that a
  // program that falls behind gets its keys queued as a fast typist's would be. Answers when each key went
  // out, in epoch milliseconds.
  std::vector<double> type(const std::string& text, std::chrono::milliseconds interval) {
    std::vector<double> sent;
    sent.reserve(text.size());
    auto next = std::chrono::steady_clock::now();
    for (char c : text) {
      std::this_thread::sleep_until(next);
      sent.push_back(epoch_ms());
      press(c);
      next += interval;
    }
    return sent;
  }

  // A left click at a point of the screen.
  void click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
  }

  void move(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
  }

  // The left button going down or up where the pointer is.
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XFlush(display_);
  }

 private:
  void press(char c) {
    KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
    KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) throw std::runtime_error(std::string("no key for '") + c + "'");
    // A symbol on the key's second level needs Shift held (capitals, ':', '@'...).
    bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym && XkbKeycodeToKeysym(display_, code, 0, 1) == sym;
    if (shifted) XTestFakeKeyEvent(display_, shift_, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display_, shift_, False, CurrentTime);
    XFlush(display_);
  }

  Display* display_;
  KeyCode shift_ = 0;
};

}  // namespace vy::test_support
