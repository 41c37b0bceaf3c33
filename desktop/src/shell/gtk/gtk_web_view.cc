// The web view of an app window: its scripts (page API, init script, bridge relay), settings and policies,
// its page loads (held, deferred, reloaded), and what it lets a page do (navigate, open menus, inspect).
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "shell/browser_args.h"
#include "shell/gtk/bridge_relay.h"
#include "shell/gtk/gtk_scheme.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/platform.h"
#include "os/terminal_text.h"
#include "shell/navigation.h"

namespace vy::shell::gtk {
namespace {

bool debug_tools_enabled() {
  const char* v = g_getenv("VYAGENT_DEBUG");
  return v && *v && std::string_view(v) != "0";
}

// A script run at the start of every app page's top frame, in `world` (nullptr: the page's own). Answers
// the script, for the caller to remove again or let go.
WebKitUserScript* add_user_script(WebKitUserContentManager* ucm, const std::string& src, const char* world) {
  const gchar* allow[] = {"vyagent://localhost/*", nullptr};
  WebKitUserScript* s =
      world ? webkit_user_script_new_for_world(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
            : webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  return s;
}

// Guards a script so that it runs only in the app's own top frame, whatever the toolkit's URL matching
// does with a custom scheme.
std::string app_only(const std::string& script) {
  return "if(window.top===window&&location.protocol==='vyagent:'&&location.host==='localhost'){" + script + "\n}";
}

}  // namespace

GtkWindowImpl::~GtkWindowImpl() {
  if (held_document_) {
    fail_request(held_document_, "the window is gone");
    g_object_unref(held_document_);
  }
  if (init_user_script_) webkit_user_script_unref(init_user_script_);
  stop_shown_watch();
}

std::string GtkWindowImpl::url() {
  const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return u ? u : "";
}

Result<void> GtkWindowImpl::load_page(PageSetupFn setup) {
  if (loaded_) return err("the page of window " + settings_.label + " is loaded already");
  // Asked when the file server answers each page of this window (begin_page_load), so the first load and
  // every reload start from the state of that moment.
  page_setup_ = std::move(setup);
  start_loading();
  // A page already asked for waits for its document: answered now, from this setup.
  if (held_document_) {
    WebKitURISchemeRequest* request = std::exchange(held_document_, nullptr);
    serve_scheme(request, held_sources_);
    g_object_unref(request);
  }
  return {};
}

bool GtkWindowImpl::hold_document(WebKitURISchemeRequest* request, gpointer sources) {
  if (page_setup_ || held_document_ || !early_load_) return false;
  held_document_ = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  held_sources_ = sources;
  return true;
}

void GtkWindowImpl::reload() {
  if (loaded_) webkit_web_view_reload(view_);
}

void GtkWindowImpl::begin_page_load() {
  if (!page_setup_) return;
  PageSetup next = page_setup_();
  settings_.content_security_policy = std::move(next.content_security_policy);
  if (next.init_script != settings_.init_script) set_init_script(next.init_script);
}

Result<void> GtkWindowImpl::toggle_inspector() {
  if (!debug_tools_enabled()) return err("the developer tools are off (set VYAGENT_DEBUG=1 to turn them on)");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (webkit_web_inspector_get_web_view(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
  return {};
}

// The init script joins the page's world after the page API, in place of the last one; the relay lives in
// a world of its own.
void GtkWindowImpl::set_init_script(const std::string& script) {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  if (init_user_script_) {
    webkit_user_content_manager_remove_script(ucm, init_user_script_);
    webkit_user_script_unref(init_user_script_);
    init_user_script_ = nullptr;
  }
  settings_.init_script = script;
  if (!script.empty()) init_user_script_ = add_user_script(ucm, app_only(script), nullptr);
}

Result<void> GtkWindowImpl::create(WebKitWebContext* context, const config::AppContext& app_context,
                                   WebKitWebView* related) {
  if (auto r = build_view(context, app_context, related); !r) return r;
  build_window(app_context);
  connect_view_signals();

  gtk_widget_show(GTK_WIDGET(view_));
  if (!settings_.defer_load) {
    start_loading();
  } else if (!related) {
    // The web process starts with the first load, not with the view: asked for now, it is up by the time
    // the page's setup is known. The window stays hidden and its document is held until then.
    early_load_ = true;
    webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + settings_.page).c_str());
  }
  return {};
}

Result<void> GtkWindowImpl::build_view(WebKitWebContext* context, const config::AppContext& app_context,
                                       WebKitWebView* related) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  auto add_script = [&](const std::string& src, const char* world) {
    webkit_user_script_unref(add_user_script(ucm, src, world));
  };
  add_script(app_only(app_context.page_api_script), nullptr);
  if (!settings_.init_script.empty()) init_user_script_ = add_user_script(ucm, app_only(settings_.init_script), nullptr);
  add_script(kBridgeRelayScript, kBridgeWorld);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kBridgeHandler, kBridgeWorld))
    return err("cannot register the page bridge");
  g_signal_connect(ucm, "script-message-with-reply-received::vy", G_CALLBACK(on_message), this);

  // The engine takes no switch list: the switches with a counterpart here become settings, the rest are
  // ignored (the application logs them).
  const auto switches = parse_browser_args(settings_.browser_args);
  // A related view would otherwise take over the first view's settings and policies: each gets its own.
  WebKitWebsitePolicies* policies = switches.autoplay_without_gesture
                                        ? webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW,
                                                                                    nullptr)
                                        : webkit_website_policies_new();
  WebKitSettings* own_settings = webkit_settings_new();
  // Without a graphics device the engine's compositing would run on a software GL: some 200 MiB more in the
  // web process for no speed. With one, the engine keeps its own choice. The pages leave a document only by
  // replacing it, never to come back to it, so the back/forward page cache would only keep a dead page alive.
  static const bool gpu = has_gpu_render_node();
  if (!gpu) webkit_settings_set_hardware_acceleration_policy(own_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(own_settings, FALSE);
  // A related view takes its context from the view it joins; naming the context too is refused with a warning.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, related ? "related-view" : "web-context",
                                       related ? static_cast<gpointer>(related) : static_cast<gpointer>(context),
                                       "user-content-manager", ucm, "settings", own_settings, "website-policies",
                                       policies, nullptr));
  g_object_unref(own_settings);
  g_object_unref(policies);
  keep_input_order(view_, ucm);
  keep_tooltip_current(view_);
  watch_file_drags();
  g_object_unref(ucm);
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  WebKitSettings* ws = webkit_web_view_get_settings(view_);
  // The inspector and the "Inspect Element" menu only for developers who ask for them.
  webkit_settings_set_enable_developer_extras(ws, debug_tools_enabled());
  webkit_settings_set_javascript_can_access_clipboard(ws, TRUE);
  if (switches.autoplay_without_gesture) webkit_settings_set_media_playback_requires_user_gesture(ws, FALSE);
  // A developer's aid: page console messages (WebKitGTK writes them on standard error, whatever the name says),
  // with what a page could use to drive the terminal shown escaped. The filter is in place before the first
  // web process starts, since it inherits standard error as it is then.
  if (g_getenv("VYAGENT_WEB_CONSOLE")) {
    static const bool filtered = [] {
      auto done = os::escape_standard_error();
      if (!done) std::fprintf(stderr, "VYAGENT_WEB_CONSOLE: the page console is not shown (%s)\n", done.error().c_str());
      return done.ok();
    }();
    webkit_settings_set_enable_write_console_messages_to_stdout(ws, filtered);
  }
  return {};
}

void GtkWindowImpl::connect_view_signals() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  if (g_getenv("VYAGENT_WEB_CONSOLE"))
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* e, gpointer) -> gboolean {
                       std::fprintf(stderr, "load failed %s: %s\n", uri, e->message);
                       return FALSE;
                     }),
                     nullptr);
}

void GtkWindowImpl::start_loading() {
  loaded_ = true;
  if (!early_load_) webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + settings_.page).c_str());
  if (settings_.visible) gtk_widget_show(window_);
}

void GtkWindowImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent e, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  if (!self->settings_.on_page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (e == WEBKIT_LOAD_STARTED) {
    // A new page: whatever was being asked of the last one no longer matters.
    ++self->load_serial_;
    self->stop_shown_watch();
    self->settings_.on_page_load(PageLoad::Started, uri ? uri : "");
  }
  if (e == WEBKIT_LOAD_FINISHED) {
    self->settings_.on_page_load(PageLoad::Finished, uri ? uri : "");
    self->watch_first_screen();
  }
}

namespace {
constexpr guint kShownAskPauseMs = 100;
constexpr guint kShownWaitSeconds = 10;

// Which load of which window an answer of the page is about.
struct ShownQuestion {
  GtkWindowImpl* window;
  unsigned serial;
};
}  // namespace

void GtkWindowImpl::watch_first_screen() {
  stop_shown_watch();
  if (settings_.shown_when.empty()) return report_shown();
  // A page that never says so (it failed, or it hangs) still counts as shown in the end: what waits for it
  // must not wait for ever.
  shown_deadline_ = g_timeout_add_seconds(kShownWaitSeconds, +[](gpointer p) -> gboolean {
    auto* self = static_cast<GtkWindowImpl*>(p);
    self->shown_deadline_ = 0;
    self->report_shown();
    return G_SOURCE_REMOVE;
  }, this);
  ask_first_screen();
}

// One question at a time, asked in the relay's world: the page's own scripts cannot answer it for the page.
void GtkWindowImpl::ask_first_screen() {
  if (!view_ || !is_app_url(url())) return;  // not the app's page: only the deadline reports it
  const std::string script = "!!(" + settings_.shown_when + ")";
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), kBridgeWorld, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<ShownQuestion> q(static_cast<ShownQuestion*>(p));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool shown = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        GtkWindowImpl* self = q->window;
        if (q->serial != self->load_serial_ || !self->shown_deadline_) return;  // another page, or reported
        if (shown) return self->report_shown();
        self->shown_ask_timer_ = g_timeout_add(kShownAskPauseMs, +[](gpointer w) -> gboolean {
          auto* again = static_cast<GtkWindowImpl*>(w);
          again->shown_ask_timer_ = 0;
          again->ask_first_screen();
          return G_SOURCE_REMOVE;
        }, self);
      },
      new ShownQuestion{this, load_serial_});
}

void GtkWindowImpl::report_shown() {
  stop_shown_watch();
  if (settings_.on_page_load) settings_.on_page_load(PageLoad::Shown, url());
}

void GtkWindowImpl::stop_shown_watch() {
  if (shown_ask_timer_) g_source_remove(std::exchange(shown_ask_timer_, 0));
  if (shown_deadline_) g_source_remove(std::exchange(shown_deadline_, 0));
}

// The windows show the app and nothing else (see decide_navigation): a dropped file, a script's jump to
// another origin or a form post is refused; a web link the user clicks opens in the system browser.
gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                         gpointer) {
  if (t != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && t != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  NavigationRequest request{uri, t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED};
  switch (decide_navigation(request, kAppOrigin)) {
    case NavigationVerdict::Allow:
      return FALSE;
    case NavigationVerdict::OpenInBrowser:
      g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
      break;
    case NavigationVerdict::Refuse:
      if (g_getenv("VYAGENT_WEB_CONSOLE")) std::fprintf(stderr, "navigation refused: %s\n", uri.c_str());
      break;
  }
  webkit_policy_decision_ignore(d);
  return TRUE;
}

// The engine's own menu is a browser's (Back, Forward, Stop, Reload, and Reload restarts the whole app): in
// the app it shows only to developers who asked for the debug tools. A text field keeps the entries a user
// expects there, cut, copy and paste; anywhere else a right click opens nothing.
gboolean GtkWindowImpl::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                        gpointer) {
  if (debug_tools_enabled()) return FALSE;
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  std::vector<WebKitContextMenuItem*> others;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        break;
      default:
        others.push_back(item);
    }
  }
  for (auto* item : others) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace vy::shell::gtk
