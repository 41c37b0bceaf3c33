// A system tray on the test's virtual display, for tests of what the program does where its icon is shown:
// a small XEmbed tray panel (when it is installed), ready once it owns the screen's tray selection.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

#include "support/display_helper.h"
#include "support/scene_cap.h"

namespace vy::test_support {

class TrayHost : public DisplayHelper {
 public:
  // A panel along the bottom right, as wide as the icons it holds; a tray takes the screen's
  // "_NET_SYSTEM_TRAY_S<n>" selection once it accepts icons.
  TrayHost()
      : DisplayHelper({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                       "--SetDockType", "true"},
                      [](Display* d) {
                        std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(d));
                        return XGetSelectionOwner(d, XInternAtom(d, name.c_str(), False)) != None;
                      },
                      kSceneHangCap) {}
};

}  // namespace vy::test_support
