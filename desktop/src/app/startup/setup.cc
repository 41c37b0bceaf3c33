#include "app/startup/setup.h"

#include "app/windows.h"

#include <functional>
#include <memory>
#include <utility>

#include "app/quote.h"
#include "app/states.h"
#include "commands/hub_gateways.h"
#include "config/content_policy.h"
#include "shell/browser_args.h"
#include "shell/preview_store.h"

namespace vy::app {
namespace {

constexpr const char* kProductTitle = "VeyraAI助手";
// The ground of the entry page's boot splash (#vy-boot in portal/index.html, the same in both themes): the
// main window shows it from its first frame, so the seconds before the page's first paint are not a white
// window that then turns dark.
constexpr const char* kSplashGround = "#06070d";
constexpr const char* kUpdateNotTakenEffect =
    "更新未生效：请确认启动的是新安装目录下的 exe，并卸载旧版（0.3.4 及更早的 VYAgent）";

// Start at login points at the executable that wrote it; rewriting it follows a move of the install.
void refresh_autostart(shell::App& app, const LogFn& log) {
  auto enabled = app.autostart().is_enabled();
  if (!enabled || !*enabled) return;
  if (auto r = app.autostart().enable())
    log("autostart: 已重写为当前安装路径");
  else
    log("autostart 重写失败: " + r.error());
}

shell::WindowSettings main_window_settings(shell::App& app, const std::string& args, const LogFn& log,
                                          std::shared_ptr<std::function<void()>> after_main_page) {
  shell::WindowSettings w;
  w.label = "main";
  w.page = "index.html";
  w.title = kProductTitle;
  w.size = {1360, 900};
  w.min_size = shell::Size{980, 640};
  w.file_drop = false;  // dropped files reach the page as ordinary drop events
  w.background = kSplashGround;
  w.defer_load = true;
  w.browser_args = args;
  w.on_event = [&app](shell::WindowEvent& e) { on_main_window_event(app, e); };
  // What waits for the main page (the bubble's page) runs once its first screen is up: the boot splash has
  // gone. Until then the page's scripts are still starting in the web process both pages share, and the
  // bubble's start would hold up the user's first screen. The line says when the user's page had loaded
  // (the start-up benchmark reads it).
  w.shown_when = "!document.getElementById('vy-boot')";
  w.on_page_load = [log, after_main_page](shell::PageLoad load, const std::string& url) {
    if (load == shell::PageLoad::Finished) log("main page Finished: " + url);
    if (load != shell::PageLoad::Shown || !*after_main_page) return;
    auto next = std::exchange(*after_main_page, nullptr);
    next();
  };
  return w;
}

shell::WindowSettings bubble_window_settings(shell::App& app, const SetupCapture& capture, shell::Point position,
                                             const std::string& args, const SetupServices& services) {
  shell::WindowSettings w;
  w.label = "bubble";
  w.page = "bubble.html";
  w.title = std::string(kProductTitle) + " · 任务球";
  w.size = {48, 48};
  w.min_size = shell::Size{1, 1};
  w.position = position;
  w.resizable = false;
  w.visible = capture.prefs.bubble_visible;
  w.transparent = true;
  w.decorations = false;
  w.always_on_top = true;
  w.shadow = false;
  w.skip_taskbar = true;
  w.focused = false;
  w.defer_load = true;
  w.browser_args = args;
  w.on_page_load = [log = services.log](shell::PageLoad load, const std::string& url) {
    log_bubble_page_load(load, url, log);
  };
  // Events reach the handler only once the hook has returned (both run on the main thread), so the
  // bubble's start-up below is complete before its first event.
  w.on_event = [&app, handler = services.on_bubble_window_event](shell::WindowEvent& e) { handler(app, e); };
  return w;
}

shell::TraySettings tray_settings(shell::App& app, bool bubble_ticked, const SetBubbleVisibleFn& set_bubble_visible) {
  const auto& ctx = app.context();
  shell::TraySettings t;
  t.id = "main";
  t.icon_png.assign(ctx.tray_icon_png.begin(), ctx.tray_icon_png.end());
  t.tooltip = std::string(kProductTitle) + " · " + ctx.company;
  t.menu_on_left_click = true;
  t.items = {
      {"open", "打开VeyraAI助手", false, true, false},
      {"bubble", "显示悬浮球", true, true, bubble_ticked},
      {"check_update", "检查更新…", false, true, false},
      {"copyright", ctx.copyright, false, false, false},
      {"quit", "退出", false, true, false},
  };
  t.on_menu = [&app, set_bubble_visible](const std::string& id) { on_tray_menu_event(app, id, set_bubble_visible); };
  t.on_icon = [&app](shell::TrayIconEvent e) { on_tray_icon_event(app, e); };
  return t;
}

// The engine has no switch list: what it cannot honour is said once in the log.
void log_ignored_browser_args(const std::optional<std::string>& args, const LogFn& log) {
  if (!args) return;
  auto switches = shell::parse_browser_args(*args);
  if (switches.ignored.empty()) return;
  std::string list;
  for (const auto& s : switches.ignored) list += (list.empty() ? "" : " ") + s;
  log("webview browser arguments without an equivalent in this web engine, ignored: " + list);
}

// The node's answer, kept where the exit path stops its child. A quit that came while it started finds
// nothing there yet: the child is stopped here instead, and the start-up goes no further (answers false).
bool keep_node(NodeProcessState& state, node::NodeConnection& node, const std::optional<std::string>& node_id,
               const std::stop_token& stop) {
  std::lock_guard lock(state.mu);
  if (stop.stop_requested()) {
    if (node.child) node.child->kill();
    return false;
  }
  state.child = std::move(node.child);
  state.http = node.http;
  state.admin_key = node.admin_key;
  state.tenant_key = node.tenant_key;
  state.node_id = node_id.value_or("");
  if (!node.ready) state.start_error = node.error.value_or("local node did not start");
  return true;
}

// The WebSocket origins a policy admits (the Hubs' gateways among its connections).
std::vector<std::string> socket_origins(const std::string& policy) {
  std::vector<std::string> out;
  auto directives = config::policy_directives(policy);
  std::string connect = directives.value("connect-src", std::string());
  for (std::size_t at = 0; at < connect.size();) {
    std::size_t end = std::min(connect.find(' ', at), connect.size());
    std::string source = connect.substr(at, end - at);
    if (source.starts_with("ws://") || source.starts_with("wss://")) out.push_back(source);
    at = end + 1;
  }
  return out;
}

}  // namespace

shell::PageSetupFn page_setup(shell::App& app, std::string label, std::vector<std::string> hub_urls,
                              std::optional<std::string> own_hub) {
  return [&app, label = std::move(label), hub_urls = std::move(hub_urls), own_hub = std::move(own_hub)] {
    std::string http, tenant_key, admin_key, node_id;
    std::optional<std::string> start_error;
    if (auto node = app.states().get<NodeProcessState>()) {
      std::lock_guard lock(node->mu);
      http = node->http;
      tenant_key = node->tenant_key;
      admin_key = node->admin_key;
      node_id = node->node_id;
      start_error = node->start_error;
    }
    shell::PageSetup setup;
    setup.init_script = build_init_script(http, tenant_key, admin_key, start_error, own_hub, node_id);
    auto hubs = app.states().get<HubGatewayState>();
    std::vector<std::string> gateways;
    if (hubs) {
      std::lock_guard lock(hubs->mu);
      gateways = hubs->gateways;
    }
    setup.content_security_policy = build_content_policy(app, http, hub_urls, gateways);
    if (hubs) {
      std::lock_guard lock(hubs->mu);
      hubs->in_force[label] = socket_origins(setup.content_security_policy);
    }
    return setup;
  };
}

namespace {

// Once the node has answered, on the main thread: the start lines of the log, the windows' pages with the
// node's address, keys and start error, the bubble's start-up and the tray. The main page loads first and
// alone: the bubble's page shares its web process, and the user waits for the main page, not the bubble's,
// so the bubble's load starts once the main page's first screen is up (at once when there is no main page to
// wait for).
void finish_setup(shell::App& app, const SetupCapture& capture, const SetupServices& services,
                  const node::NodeConnection& node, const std::optional<std::string>& browser_args,
                  const std::shared_ptr<std::function<void()>>& after_main_page) {
  if (app.runtime().stop_requested()) return;
  const LogFn& log = services.log;
  if (node.error) log("local node service error: " + *node.error);
  log("desktop shell start: http=" + node.http + " workspace=" + quote_literal(capture.workspace) +
      " data_dir=" + quote_literal(node.data_dir));
  log("desktop log: " + quote_literal(desktop_log_path().string()));
  log_ignored_browser_args(browser_args, log);
  auto load_bubble = [&app, capture, services] {
    if (app.runtime().stop_requested()) return;
    if (auto* bubble = app.window("bubble")) {
      // The main window is on screen by now, so its monitor is known; loading the page shows the bubble.
      services.place_bubble(app, *bubble, capture.prefs);
      if (auto r = bubble->load_page(page_setup(app, "bubble", capture.hub_urls, capture.own_hub)); !r)
        services.log("bubble page not loaded: " + r.error());
      services.start_bubble_window(app, *bubble);
    }
  };
  bool main_loading = false;
  if (auto* main = app.window("main")) {
    *after_main_page = load_bubble;
    if (auto r = main->load_page(page_setup(app, "main", capture.hub_urls, capture.own_hub)); r)
      main_loading = true;
    else
      log("main page not loaded: " + r.error());
  }
  if (!main_loading) {
    *after_main_page = nullptr;
    load_bubble();
  }
  if (auto tray = app.create_tray(tray_settings(app, capture.prefs.bubble_visible, services.set_bubble_visible));
      !tray) {
    // As a failed setup does: the program cannot be reached without its tray.
    log("error while running the VYAgent desktop app setup: " + tray.error());
    app.exit(101);
  }
}

}  // namespace

std::string build_init_script(const std::string& http, const std::string& tenant_key, const std::string& admin_key,
                              const std::optional<std::string>& node_error, const std::optional<std::string>& own_hub,
                              const std::string& node_id) {
  std::string script = "window.__VY_HTTP__=" + quote_literal(http) + ";window.__VY_API_KEY__=" +
                       quote_literal(tenant_key) + ";window.__VY_ADMIN_KEY__=" + quote_literal(admin_key) +
                       ";window.__VY_MODE__=\"desktop\";window.__VY_PLATFORM__=" + quote_literal("windows") + ";";
  if (!node_id.empty()) script += "window.__VY_NODE_ID__=" + quote_literal(node_id) + ";";
  if (node_error) script += "window.__VY_NODE_ERROR__=" + quote_literal(*node_error) + ";";
  if (own_hub) script += "window.__VY_HUB_URL__=" + quote_literal(*own_hub) + ";";
  return script;
}

std::string build_content_policy(shell::App& app, const std::string& node_http,
                                 const std::vector<std::string>& hub_urls, const std::vector<std::string>& gateways) {
  return config::content_security_policy(
      {app.context().web_files->script_hashes(), node_http, hub_urls, gateways, std::string(shell::kPreviewOrigin)});
}

Result<void> setup_app(shell::App& app, const SetupCapture& capture, SetupServices services) {
  const LogFn& log = services.log;

  if (services.check_pending_update(app.context().package.version)) log(kUpdateNotTakenEffect);
  refresh_autostart(app, log);
  if (auto dir = app.resource_dir()) set_sidecar_resource_dir(*dir);

  auto node_state = std::make_shared<NodeProcessState>();
  app.states().manage(node_state);
  auto keep_awake = std::make_shared<KeepAwakeState>();
  if (capture.keep_awake) keep_awake->worker = services.start_keep_awake();
  app.states().manage(keep_awake);
  app.states().manage(std::make_shared<PendingUpdateState>());
  auto hub_gateways = std::make_shared<HubGatewayState>();
  commands::load_hub_gateways(*hub_gateways, commands::hub_gateways_file());
  app.states().manage(hub_gateways);

  const auto browser_args = services.browser_args();
  const std::string args = browser_args.value_or("");
  auto after_main_page = std::make_shared<std::function<void()>>();

  // The node starts first, on a worker, and the windows are built (hidden, pages not loaded) while it
  // starts: their pages' init script and policy name the node's address, so the pages load only once it
  // has answered. `stop` is the run time's: a quit while the node starts ends the wait for it.
  app.runtime().spawn_blocking([&app, capture, services, browser_args, node_state, after_main_page,
                                stop = app.runtime().stop_token()] {
    // Held while the node starts, so that the exit path waits for the start (which a quit ends at once) and
    // its child is never left behind.
    std::unique_lock starting(node_state->start_mu);
    auto node = std::make_shared<node::NodeConnection>(services.ensure_local_node(capture.workspace, stop));
    // One loopback question to a node that has just answered, before the pages that show it load.
    std::optional<std::string> node_id;
    if (node->ready && !stop.stop_requested()) node_id = services.local_node_id(*node);
    if (!keep_node(*node_state, *node, node_id, stop)) return;
    starting.unlock();
    // Runs after the hook has returned (both on the main thread), so both windows exist by then.
    app.post_to_main([&app, capture, services, browser_args, node, after_main_page] {
      finish_setup(app, capture, services, *node, browser_args, after_main_page);
    });
  });

  if (auto main = app.create_window(main_window_settings(app, args, log, after_main_page)); !main) return err(main.error());
  shell::Point position = services.bubble_start_position(app, capture.prefs);
  if (auto bubble = app.create_window(bubble_window_settings(app, capture, position, args, services)); !bubble)
    log("bubble window unavailable: " + bubble.error());
  return {};
}

void on_main_window_event(shell::App& app, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  // The window itself stays until the process ends, whichever way this goes.
  event.prevent_close = true;
  if (auto* tray = app.tray(); tray && tray->has_host()) {
    if (auto* w = app.window("main")) (void)w->hide();
    return;
  }
  app.exit(0);
}

void on_tray_menu_event(shell::App& app, const std::string& item_id, const SetBubbleVisibleFn& set_bubble_visible) {
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "check_update") {
    show_main_window(app);
    app.emit("vy://check-update", nullptr);
  } else if (item_id == "bubble") {
    // The menu has already flipped the tick; it decides. An unreadable tick counts as unticked.
    bool visible = false;
    if (auto* tray = app.tray()) {
      visible = tray->is_checked("bubble").value_or(false);
      (void)tray->set_checked("bubble", visible);
    }
    set_bubble_visible(app, visible);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void on_tray_icon_event(shell::App& app, shell::TrayIconEvent event) {
  if (event == shell::TrayIconEvent::DoubleClick) show_main_window(app);
}

void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) { show_main_window(app); }

void log_bubble_page_load(shell::PageLoad load, const std::string& url, const LogFn& log) {
  if (load == shell::PageLoad::Shown) return;
  log(std::string("bubble page ") + (load == shell::PageLoad::Started ? "Started" : "Finished") + ": " + url);
}

}  // namespace vy::app
