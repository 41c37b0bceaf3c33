// Plain values exchanged with the platform layer: geometry, window settings, events and command calls.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vy::shell {

// Ordered: records go to the pages with their keys in the order they are declared.
using Json = nlohmann::ordered_json;

struct Point {
  double x = 0, y = 0;
};
struct Size {
  double width = 0, height = 0;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct Monitor {
  std::string name;
  Rect bounds;     // logical pixels
  Rect work_area;  // logical pixels
  double scale = 1;
};

enum class RunEvent { Ready, ExitRequested, Exit };
// Started and Finished as the engine reports a load. Shown follows Finished once the page's first screen is
// up, as the window's `shown_when` tells (at once without one), or once the page has had 10 s to show it.
enum class PageLoad { Started, Finished, Shown };

struct WindowEvent {
  enum class Kind { CloseRequested, Moved, Resized, Focused, Unfocused, Destroyed, ScaleChanged };
  Kind kind = Kind::CloseRequested;
  Point position;  // Moved: the new outer position in physical pixels
  Size size;       // Resized: the new inner size in physical pixels
  // CloseRequested: a handler sets this to keep the window open.
  bool prevent_close = false;
};

struct WindowSettings {
  std::string label;
  std::string page;  // a file of the embedded catalogue, e.g. "index.html"
  std::string title;
  Size size{800, 600};
  std::optional<Size> min_size;
  std::optional<Point> position;  // logical; the system places the window when absent
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool shadow = true;
  bool skip_taskbar = false;
  bool focused = true;
  bool file_drop = true;  // the shell's own drag-and-drop handling
  // The colour ("#rrggbb") the window shows until its page paints over it, from its first frame; empty: the
  // toolkit's own (light) colour. Not for a transparent window.
  std::string background;
  // The window is built now, but its page waits for `Window::load_page` (which brings what the page starts
  // from, not known yet): the engine's start-up work overlaps whatever the caller waits for. Such a window
  // stays hidden until its page loads, even when shown before.
  bool defer_load = false;
  std::string init_script;
  std::string browser_args;
  // Sent with every file of the app the window loads (Content-Security-Policy); none when empty.
  std::string content_security_policy;
  // A script expression, asked of each finished page in a world of its own until it is true, that says the
  // page's first screen is up (see PageLoad::Shown).
  std::string shown_when;
  std::function<void(PageLoad, const std::string& url)> on_page_load;
  std::function<void(WindowEvent&)> on_event;
};

// What an app page starts from: the script run before the page's own (top frame, app origin only) and the
// content policy sent with the page's files.
struct PageSetup {
  std::string init_script;
  std::string content_security_policy;
};
// Asked again at every load of a window's page (the first, a reload, another address of the app), so the
// page always starts from the current state. Called on the main thread.
using PageSetupFn = std::function<PageSetup()>;

struct MenuItem {
  std::string id;
  std::string text;
  bool check = false;  // a check item
  bool enabled = true;
  bool checked = false;
};

enum class TrayIconEvent { Click, DoubleClick };

struct TraySettings {
  std::string id;
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  bool menu_on_left_click = false;
  std::vector<MenuItem> items;  // top to bottom
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(TrayIconEvent)> on_icon;
};

// One call of a page into native code.
struct CommandCall {
  std::string name;
  Json args = Json::object();
  std::string window;  // label of the calling window
  std::string origin;  // origin of the calling page ("" when unknown)
  bool local_origin = false;  // the page is served from the app's own origin
};

// Answers a page call: a JSON value, or an error whose message the page's promise rejects with.
// May be called from any thread, exactly once.
using Responder = std::function<void(Result<Json>)>;

}  // namespace vy::shell
