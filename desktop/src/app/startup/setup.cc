#include "app/startup/setup.h"

#include "app/windows.h"

#include "app/quote.h"
#include "app/states.h"
#include "config/content_policy.h"
#include "shell/browser_args.h"
#include "shell/preview_store.h"

namespace vy::app {
namespace {

constexpr const char* kProductTitle = "VeyraAI助手";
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

shell::WindowSettings main_window_settings(shell::App& app, const std::string& script, const std::string& args,
                                           const std::string& policy) {
  shell::WindowSettings w;
  w.label = "main";
  w.page = "index.html";
  w.title = kProductTitle;
  w.size = {1360, 900};
  w.min_size = shell::Size{980, 640};
  w.file_drop = false;  // dropped files reach the page as ordinary drop events
  w.init_script = script;
  w.browser_args = args;
  w.content_security_policy = policy;
  w.on_event = [&app](shell::WindowEvent& e) { on_main_window_event(app, e); };
  return w;
}

shell::WindowSettings bubble_window_settings(shell::App& app, const SetupCapture& capture, shell::Point position,
                                             const std::string& script, const std::string& args,
                                             const std::string& policy, const SetupServices& services) {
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
  w.init_script = script;
  w.browser_args = args;
  w.content_security_policy = policy;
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

}  // namespace

std::string build_init_script(const std::string& http, const std::string& tenant_key, const std::string& admin_key,
                              const std::optional<std::string>& node_error) {
  std::string script = "window.__VY_HTTP__=" + quote_literal(http) + ";window.__VY_API_KEY__=" +
                       quote_literal(tenant_key) + ";window.__VY_ADMIN_KEY__=" + quote_literal(admin_key) +
                       ";window.__VY_MODE__=\"desktop\";window.__VY_PLATFORM__=" + quote_literal("windows") + ";";
  if (node_error) script += "window.__VY_NODE_ERROR__=" + quote_literal(*node_error) + ";";
  return script;
}

std::string build_content_policy(shell::App& app, const std::string& node_http,
                                 const std::vector<std::string>& hub_urls) {
  return config::content_security_policy(
      {app.context().web_files->script_hashes(), node_http, hub_urls, std::string(shell::kPreviewOrigin)});
}

Result<void> setup_app(shell::App& app, const SetupCapture& capture, SetupServices services) {
  const LogFn& log = services.log;

  if (services.check_pending_update(app.context().package.version)) log(kUpdateNotTakenEffect);
  refresh_autostart(app, log);
  if (auto dir = app.resource_dir()) set_sidecar_resource_dir(*dir);

  node::NodeConnection node = services.ensure_local_node(capture.workspace, app.runtime().stop_token());
  if (node.error) log("local node service error: " + *node.error);
  log("desktop shell start: http=" + node.http + " workspace=" + quote_literal(capture.workspace) +
      " data_dir=" + quote_literal(node.data_dir));
  log("desktop log: " + quote_literal(desktop_log_path().string()));
  std::optional<std::string> start_error;
  if (!node.ready) start_error = node.error.value_or("local node did not start");
  const std::string script = build_init_script(node.http, node.tenant_key, node.admin_key, start_error);

  auto node_state = std::make_shared<NodeProcessState>();
  node_state->child = std::move(node.child);
  node_state->http = node.http;
  node_state->admin_key = node.admin_key;
  node_state->tenant_key = node.tenant_key;
  node_state->start_error = std::move(start_error);
  app.states().manage(node_state);
  auto keep_awake = std::make_shared<KeepAwakeState>();
  if (capture.keep_awake) keep_awake->worker = services.start_keep_awake();
  app.states().manage(keep_awake);
  app.states().manage(std::make_shared<PendingUpdateState>());

  const auto browser_args = services.browser_args();
  log_ignored_browser_args(browser_args, log);
  const std::string args = browser_args.value_or("");
  const std::string policy = build_content_policy(app, node.http, capture.hub_urls);

  if (auto main = app.create_window(main_window_settings(app, script, args, policy)); !main)
    return err(main.error());

  shell::Point position = services.bubble_start_position(app, capture.prefs);
  auto bubble = app.create_window(bubble_window_settings(app, capture, position, script, args, policy, services));
  if (!bubble)
    log("bubble window unavailable: " + bubble.error());
  else
    services.start_bubble_window(app, **bubble);

  if (auto tray = app.create_tray(tray_settings(app, capture.prefs.bubble_visible, services.set_bubble_visible)); !tray)
    return err(tray.error());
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
  log(std::string("bubble page ") + (load == shell::PageLoad::Started ? "Started" : "Finished") + ": " + url);
}

}  // namespace vy::app
