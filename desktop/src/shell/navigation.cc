#include "shell/navigation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/preview_store.h"

namespace vy::shell {
namespace {

std::string lower_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

bool url_has_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  auto rest = url.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view app_origin) {
  const std::string scheme = lower_scheme(request.url);
  const bool web = scheme == "http" || scheme == "https" || scheme == "mailto";
  if (request.new_window) return web ? NavigationVerdict::OpenInBrowser : NavigationVerdict::Refuse;
  if (url_has_origin(request.url, app_origin)) return NavigationVerdict::Allow;
  // A previewed page in its frame: served once, sandboxed by its own policy, outside the app's origin.
  if (url_has_origin(request.url, kPreviewOrigin)) return NavigationVerdict::Allow;
  // Documents that frames of the page build for themselves (a sandboxed preview, a PDF blob); they load
  // nothing from elsewhere and the engine keeps them out of the top frame's origin.
  if (scheme == "blob" || scheme == "data" || scheme == "about") return NavigationVerdict::Allow;
  if (web && request.link_clicked) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

}  // namespace vy::shell
