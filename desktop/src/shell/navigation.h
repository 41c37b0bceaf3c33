// Where a window may go. The app's windows show the app and nothing else: their pages hold the local
// node's keys, so no dropped file, script or link may replace them with another page. Web links the user
// clicks open in the system browser instead.
#pragma once

#include <string_view>

namespace vy::shell {

enum class NavigationVerdict {
  Allow,          // the app's own pages, previewed pages, and the frame-local documents a page builds
                  // (blob:, data:, about:)
  OpenInBrowser,  // a web or mail link the user clicked, or a page's request for a new window to one
  Refuse,         // everything else: files, other origins by script, form posts, unknown schemes
};

struct NavigationRequest {
  std::string_view url;
  bool new_window = false;    // a request for another window (target=_blank, window.open)
  bool link_clicked = false;  // the user clicked a link
};

NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view app_origin);

// Whether `url` lies under `origin` (the origin itself, or followed by "/", "?" or "#").
bool url_has_origin(std::string_view url, std::string_view origin);

}  // namespace vy::shell
