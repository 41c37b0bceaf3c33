/*
 * Decides whether a page may call a built-in command by looking it up in two fixed lists, one of
 * command keys and one of window labels. Both are compile-time constants, so the answer depends on
 * the arguments alone and a PermissionSet has no state. Callers need is_builtin to tell the two
 * kinds of command apart, since allows refuses the application's own commands like any unlisted
 * key; refusal then words the error.
 */
#include "config/permissions.h"

#include <algorithm>
#include <array>

namespace vy::config {
namespace {

// Every built-in command the pages may call, sorted so that a lookup is a binary search. Both windows get
// the same set, from the app's own origin only, with no scope; everything not listed is refused
// (notifications and updates go through the application's own commands instead).
constexpr std::array<std::string_view, 103> kAllowed = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:autostart|disable",
    "plugin:autostart|enable",
    "plugin:autostart|is_enabled",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|start_dragging",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unminimize",
};

// The binary search in allows would miss listed keys if the order were broken, so a misplaced
// entry stops the build. This also guards the array's stated size: with a count larger than the
// list, the rest would be empty strings, which sort before "plugin:" and fail here.
static_assert(std::is_sorted(kAllowed.begin(), kAllowed.end()));
// is_sorted accepts equal neighbours, so duplicates need a check of their own. In a sorted list
// equal keys are adjacent, so comparing neighbours finds them all, and size() counts distinct
// commands.
static_assert(std::adjacent_find(kAllowed.begin(), kAllowed.end()) == kAllowed.end());

// Exact labels, no patterns: a window the program adds later gets nothing unless listed here.
constexpr std::array<std::string_view, 2> kWindows = {"bubble", "main"};

}  // namespace

// All three conditions must hold, and a remote page is turned away before either list is searched.
// Label and key are compared byte for byte: "Main" or a key with a trailing blank is refused.
bool PermissionSet::allows(std::string_view key, std::string_view label, bool local_origin) const {
  return local_origin && std::find(kWindows.begin(), kWindows.end(), label) != kWindows.end() &&
         std::binary_search(kAllowed.begin(), kAllowed.end(), key);
}

std::size_t PermissionSet::size() const { return kAllowed.size(); }

// The span views static storage, so it stays valid after the PermissionSet it came from is gone.
std::span<const std::string_view> PermissionSet::keys() const { return kAllowed; }

// Only formats the text: the key is repeated unchanged and is not looked up.
std::string PermissionSet::refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

// Tests the prefix and says nothing about permission: "plugin:window|close" is built in, yet
// allows refuses it.
bool PermissionSet::is_builtin(std::string_view key) { return key.starts_with("plugin:"); }

}  // namespace vy::config
