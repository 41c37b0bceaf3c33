// The shell on GTK3 + WebKitGTK 4.1: one GtkWindow with a WebKitWebView per window, pages served from the
// embedded catalogue under a custom scheme, and the page bridge through an isolated script world.
#pragma once

#include <filesystem>
#include <memory>

#include "shell/shell.h"

namespace vy::shell::gtk {

// The origin every app page is served from. Fixed, so that page storage survives restarts.
inline constexpr const char* kScheme = "vyagent";
inline constexpr const char* kAppOrigin = "vyagent://localhost";

struct GtkShellOptions {
  // Where the web views keep page storage (local storage, caches). Empty: the toolkit's default.
  std::filesystem::path web_data_dir;
};

std::unique_ptr<Shell> make_gtk_shell(GtkShellOptions options);

// The program loads this shell as a module of its own, beside the executable, so that the toolkit's and the
// web engine's libraries load only after the start has begun what it waits for longest. The module makes
// its shell through this C entry; the caller owns the answer.
inline constexpr const char* kModuleFileName = "vyagent-gtk.so";
inline constexpr const char* kModuleFactory = "vy_make_gtk_shell";
using ModuleFactory = Shell* (*)(const GtkShellOptions* options);

// Whether `url` belongs to the app's own origin.
bool is_app_url(std::string_view url);

}  // namespace vy::shell::gtk
