// The setup hook: runs once on the main thread when the event loop is ready, before any window exists. It
// checks the last update, refreshes start at login, registers the shared states, starts or adopts the local
// node on a worker and, while it starts, builds the main window and the bubble without their pages. Once the
// node has answered, the main thread writes the start lines of the desktop log, loads the main page and,
// once that has finished, the bubble's (each load of a page is given the node's address and keys as they
// are then, and a content policy that admits them), and builds the tray. Also the handlers of the main
// window, the tray and a second launch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop_log.h"
#include "app/keep_awake.h"
#include "app/locations.h"
#include "app/prefs.h"
#include "bubble/bubble_window.h"
#include "commands/node_wiring.h"
#include "node/link_status.h"
#include "node/supervisor.h"
#include "shell/shell.h"
#include "update/pending_marker.h"

namespace vy::app {

// What start-up computes and hands to the setup hook.
struct SetupCapture {
  std::string workspace;
  DesktopPrefs prefs;
  bool keep_awake = false;
  // The Hubs the pages may connect to (with their gateways); the public Hub unless the user named more.
  std::vector<std::string> hub_urls;
  // A Hub of the user's own (VYAGENT_HUB_URL): the pages sign in there unless the user names another.
  std::optional<std::string> own_hub;
};

using LogFn = std::function<void(std::string_view)>;
using SetBubbleVisibleFn = std::function<void(shell::App&, bool)>;

// What the hook calls outside this module. The defaults are the real ones; tests replace them.
struct SetupServices {
  std::function<std::optional<update::PendingUpdateMarker>(const std::string& version)> check_pending_update =
      [](const std::string& v) { return update::check_pending_update(v); };
  // Called on a worker. `stop` is the run time's: a quit while the node starts ends the wait for it.
  std::function<node::NodeConnection(const std::string& workspace, std::stop_token stop)> ensure_local_node =
      [](const std::string& w, std::stop_token stop) { return commands::node_start(w, std::move(stop)); };
  // Called on the worker once the node answers: the id the Hub knows it by, nothing while it is not linked.
  std::function<std::optional<std::string>(const node::NodeConnection&)> local_node_id =
      [](const node::NodeConnection& c) { return node::linked_node_id(c); };
  std::function<KeepAwakeWorker()> start_keep_awake = [] { return app::start_keep_awake(); };
  std::function<std::optional<std::string>()> browser_args = [] { return webview2_browser_args(); };
  LogFn log = [](std::string_view message) { log_line(message); };
  std::function<shell::Point(shell::App&, const DesktopPrefs&)> bubble_start_position = bubble::bubble_start_position;
  std::function<void(shell::App&, shell::Window&, const DesktopPrefs&)> place_bubble = bubble::place_unsaved_bubble;
  std::function<void(shell::App&, shell::Window&)> start_bubble_window = bubble::start_bubble_window;
  std::function<void(shell::App&, shell::WindowEvent&)> on_bubble_window_event = bubble::on_bubble_window_event;
  SetBubbleVisibleFn set_bubble_visible = bubble::set_bubble_visible;
};

Result<void> setup_app(shell::App& app, const SetupCapture& capture, SetupServices services = {});

// The script that gives every app page the local node's address and keys, run before the page's own.
// `node_error`, given when no node could be started, tells the page why, so it can say so and offer to try
// again (get_local_node) instead of showing a console that can never connect. `own_hub`, when the user
// named a Hub of their own, becomes the pages' default Hub in place of the public one. `node_id`, the id
// the Hub knows the node by (empty while it is not linked), lets the pages tell this computer apart among
// the account's devices.
std::string build_init_script(const std::string& http, const std::string& tenant_key, const std::string& admin_key,
                              const std::optional<std::string>& node_error = std::nullopt,
                              const std::optional<std::string>& own_hub = std::nullopt,
                              const std::string& node_id = {});

// The content policy of both windows' pages, from the embedded pages' script hashes, the node, the Hubs the
// user named and the gateways the signed-in Hub named.
std::string build_content_policy(shell::App& app, const std::string& node_http,
                                 const std::vector<std::string>& hub_urls, const std::vector<std::string>& gateways = {});

// What the page of window `label` starts from, asked at each of its loads: the node the pages use now (the
// start's, a data reset's, a later start's, as NodeProcessState holds it) in the init script, and in the
// policy that node with the Hubs of `hub_urls` and the gateways HubGatewayState holds now; `own_hub`, a Hub
// the user named for this run, is the sign-in's default. Records, in that state, the gateways the window's
// page is loaded with.
shell::PageSetupFn page_setup(shell::App& app, std::string label, std::vector<std::string> hub_urls,
                              std::optional<std::string> own_hub = std::nullopt);

// Closing the main window only hides it while a tray host shows the icon: the program lives on in the
// tray. Without a host nothing could bring the window back, so the close quits.
void on_main_window_event(shell::App& app, shell::WindowEvent& event);

// A tray menu item was chosen ("open", "bubble", "check_update", "quit"; others do nothing).
void on_tray_menu_event(shell::App& app, const std::string& item_id, const SetBubbleVisibleFn& set_bubble_visible);

// A double click on the tray icon brings the main window forward.
void on_tray_icon_event(shell::App& app, shell::TrayIconEvent event);

// A second launch of the program: its arguments and folder are ignored, the main window comes forward.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

// "bubble page Started: <url>" or "bubble page Finished: <url>".
void log_bubble_page_load(shell::PageLoad load, const std::string& url, const LogFn& log);

}  // namespace vy::app
