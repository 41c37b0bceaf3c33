// The GTK pieces behind the App's platform services, one file each, so they can grow apart.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/instance/render_device.h"
#include "shell/instance/single_instance.h"
#include "shell/shell.h"

namespace vy::shell::gtk {

// gtk_tray.cc: the tray icon with its menu. The icon is written as a file into the runtime folder, where
// the tray host reads it.
Result<std::unique_ptr<Tray>> make_tray(TraySettings settings);
// Whether a tray host runs on this desktop: a StatusNotifier watcher on the session bus, or a system tray
// manager of the X screen (the indicator falls back to that kind of icon).
bool tray_host_present();

// gtk_screen.cc: monitors with work areas, and the pointer.
std::vector<Monitor> list_monitors();
// One monitor as every App call reports it, whether listed or found for a window.
Monitor describe_monitor(GdkMonitor* m);
std::optional<Monitor> monitor_at(Point logical);
std::optional<Point> pointer_position();

// gtk_autostart.cc: start at login for the current user, as the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (~/.config when unset) that runs this executable.
std::unique_ptr<Autostart> make_autostart(const std::string& identifier, const std::string& name);
// One argument of a desktop entry's Exec key, quoted and escaped as the desktop-entry format reads it back.
std::string desktop_entry_exec_argument(std::string_view argument);

// The runtime folder, the single-instance claim and the graphics device need no toolkit: see shell/instance.
using instance::claim_single_instance;
using instance::has_gpu_render_node;
using instance::runtime_dir;

// gtk_input_order.cc: keeps a click (and the input after it) from overtaking key presses the page has not
// taken yet, so that fast typing never lands in the field the user clicks next. Call it once per view,
// with the view's content manager, before its page loads.
void keep_input_order(WebKitWebView* view, WebKitUserContentManager* ucm);

// gtk_tooltip.cc: keeps the view's tooltip true to what lies under a resting pointer: the tooltip of a page
// element goes (or changes) when the page changes under the pointer, not only when the pointer moves. Call
// it once per view.
void keep_tooltip_current(WebKitWebView* view);

// gtk_file_drag.cc: tells the page of an app window which local files a drag from another program carries
// ("vy://file-drag" {files: [{path, size, folder}]}), since the web engine hands a page none of them, and
// answers every position of a drag over an app window (the engine answers only changes, and the source then
// stops moving the drag on). Once for the process; any further call does nothing.
void watch_file_drags();

// gtk_notify.cc: desktop notifications.
Result<bool> show_notification(const std::string& app_name, const std::string& title, const std::string& body);

// gtk_dialogs.cc: native file dialogs, modal to `parent` (may be null). Main thread only.
void run_folder_dialog(GtkWindow* parent, std::function<void(std::optional<std::string>)> done);
void run_save_dialog(GtkWindow* parent, const std::string& default_name,
                     std::function<void(std::optional<std::string>)> done);
// Closes every file dialog still open; each answers nothing, as if cancelled (the program is quitting).
void close_file_dialogs();

// gtk_clipboard.cc: the files on the clipboard. Main thread only.
void read_clipboard_files(std::function<void(std::vector<std::string>)> done);

}  // namespace vy::shell::gtk
