// A window manager on the test's virtual display, for tests of what the real program does under one: ready
// once it has announced itself on the root window.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "support/display_helper.h"
#include "support/scene_cap.h"

namespace vy::test_support {

class WindowManager : public DisplayHelper {
 public:
  // `program` is looked up on PATH. A manager that follows the window-manager hints names its check window
  // on the root window once it has taken the display over.
  explicit WindowManager(const std::string& program)
      : DisplayHelper({program},
                      [](Display* d) {
                        Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
                        Atom type;
                        int format;
                        unsigned long count = 0, after = 0;
                        unsigned char* data = nullptr;
                        bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                                        &format, &count, &after, &data) == Success &&
                                     count == 1;
                        if (data) XFree(data);
                        return found;
                      },
                      kSceneHangCap) {}
};

}  // namespace vy::test_support
