#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

#include "os/process_info.h"
#include "shell/browser_args.h"
#include "shell/dispatch.h"
#include "config/warm_files.h"
#include "shell/gtk/bridge_relay.h"
#include "shell/gtk/platform.h"
#include "shell/navigation.h"
#include "shell/preview_store.h"

#include <unistd.h>

namespace vy::shell::gtk {

bool is_app_url(std::string_view url) { return url_has_origin(url, kAppOrigin); }

bool debug_tools_enabled() {
  const char* v = g_getenv("VYAGENT_DEBUG");
  return v && *v && std::string_view(v) != "0";
}

namespace {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void post(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dump_json(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An answer as a value of the page's script context. A text (a file's Base64, megabytes long) becomes a
// string straight from its bytes: writing it as JSON and parsing that again would walk and copy it twice
// more. Text that is not valid UTF-8 (or holds a NUL) takes the JSON way, which replaces bad sequences.
JSCValue* to_js_value(JSCContext* js, const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* v = jsc_value_new_string_from_bytes(js, bytes);
      g_bytes_unref(bytes);
      return v;
    }
  }
  std::string text = dump_json(value);
  return jsc_value_new_from_json(js, text.c_str());
}

// The web view's data key that leads back to its window (the file server asks which window wants a file).
constexpr const char* kWindowKey = "vy-window";

// The product icon in the sizes the program carries: the 16-pixel image of the icon file and the tray's
// 32-pixel PNG. Window managers pick the size they show.
void set_product_icon(GtkWindow* win, const config::AppContext& ctx) {
  GList* icons = nullptr;
  const auto& small = ctx.window_icon;
  if (small.width > 0 && small.rgba.size() == static_cast<std::size_t>(small.width * small.height * 4)) {
    // The pixels are static data of the program: the pixbuf may point at them.
    icons = g_list_append(icons, gdk_pixbuf_new_from_data(small.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, small.width,
                                                          small.height, small.width * 4, nullptr, nullptr));
  }
  if (!ctx.tray_icon_png.empty()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, ctx.tray_icon_png.data(), ctx.tray_icon_png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(p));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_icon_list(win, icons);
  g_list_free_full(icons, g_object_unref);
}

// Holds a window the user may not resize at exactly w×h (equal minimum and maximum, which window managers
// also read as "not resizable"). GTK's own non-resizable mode would size the window from the web view's
// natural size, which is the page's content size: a window could then grow but never shrink again.
void fix_window_size(GtkWindow* win, int w, int h) {
  GdkGeometry g{};
  g.min_width = g.max_width = w;
  g.min_height = g.max_height = h;
  gtk_window_set_geometry_hints(win, nullptr, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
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

// Termination signals, watched on a thread of their own: a signal that comes while the main thread is
// busy sets the run time's stop at once, which ends whatever waits on it;
// the quit itself follows on the main thread as soon as it is free.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      GSource* source = g_unix_signal_source_new(sig);
      g_source_set_callback(
          source,
          [](gpointer self) -> gboolean {
            static_cast<SignalWatch*>(self)->on_signal_();
            return G_SOURCE_CONTINUE;
          },
          this, nullptr);
      g_source_attach(source, context_);
      g_source_unref(source);
    }
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~SignalWatch() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);  // removes the signal sources with it
  }

 private:
  std::function<void()> on_signal_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
};

class GtkAppImpl;

// The app scheme's file server (below).
void serve_scheme(WebKitURISchemeRequest* request, gpointer sources);
void fail_request(WebKitURISchemeRequest* request, const std::string& why);

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkAppImpl& app, WindowSettings settings) : app_(app), settings_(std::move(settings)) {}
  ~GtkWindowImpl() override {
    if (held_document_) {
      fail_request(held_document_, "the window is gone");
      g_object_unref(held_document_);
    }
    if (init_user_script_) webkit_user_script_unref(init_user_script_);
  }

  const std::string& label() const override { return settings_.label; }
  // A window whose page has not been asked for yet would show a blank view: it only remembers to show.
  Result<void> show() override {
    settings_.visible = true;
    if (loaded_) gtk_widget_show(window_);
    return {};
  }
  Result<void> hide() override {
    settings_.visible = false;
    gtk_widget_hide(window_);
    return {};
  }
  Result<void> unminimize() override {
    if (loaded_) gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }
  Result<void> set_focus() override {
    if (loaded_) gtk_window_present(GTK_WINDOW(window_));
    return {};
  }
  Result<bool> is_visible() override { return static_cast<bool>(gtk_widget_get_visible(window_)); }
  Result<double> scale_factor() override { return static_cast<double>(gtk_widget_get_scale_factor(window_)); }
  Result<Point> outer_position() override {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    double s = gtk_widget_get_scale_factor(window_);
    return Point{x * s, y * s};
  }
  Result<Size> inner_size() override {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    double s = gtk_widget_get_scale_factor(window_);
    return Size{w * s, h * s};
  }
  Result<void> set_size(Size logical) override {
    int w = static_cast<int>(std::lround(logical.width)), h = static_cast<int>(std::lround(logical.height));
    if (!settings_.resizable) fix_window_size(GTK_WINDOW(window_), w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    return {};
  }
  Result<void> set_position(Point logical) override {
    gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(logical.x)),
                    static_cast<int>(std::lround(logical.y)));
    return {};
  }
  Result<void> start_dragging() override {
    GdkWindow* gw = gtk_widget_get_window(window_);
    if (!gw) return err("window not realized");
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return err("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
    return {};
  }
  Result<void> toggle_maximize() override {
    // Only a window the user may resize has a maximised state (the bubble has none).
    if (!settings_.resizable) return {};
    if (gtk_window_is_maximized(GTK_WINDOW(window_)))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
    return {};
  }
  Result<bool> is_maximized() override { return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(window_))); }
  Result<Monitor> current_monitor() override {
    GdkWindow* gw = gtk_widget_get_window(window_);
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
    if (!m) return err("no monitor");
    return describe_monitor(m);
  }
  std::string url() override {
    const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return u ? u : "";
  }
  Result<void> load_page(PageSetupFn setup) override {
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

  // The first window's page is asked for as soon as the window is built, so that the engine starts its
  // web process while the caller waits for what the page needs (the node); the document itself waits here
  // until load_page brings the page's setup. Answers whether it was kept.
  bool hold_document(WebKitURISchemeRequest* request, gpointer sources) {
    if (page_setup_ || held_document_ || !early_load_) return false;
    held_document_ = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    held_sources_ = sources;
    return true;
  }

  void reload() override {
    if (loaded_) webkit_web_view_reload(view_);
  }

  // The file server is about to answer a page of the app to this window: the page's init script and policy
  // are taken now. The script reaches the web process before the page's response does (both travel on the
  // same connection, in order), so the document the response builds runs it first.
  void begin_page_load() {
    if (!page_setup_) return;
    PageSetup next = page_setup_();
    settings_.content_security_policy = std::move(next.content_security_policy);
    if (next.init_script != settings_.init_script) set_init_script(next.init_script);
  }

  // `related`: a view whose web process this one joins (nullptr: a process of its own; a deferred page then
  // starts loading at once and waits for its document, see hold_document).
  Result<void> create(WebKitWebContext* context, const config::AppContext& app_context, WebKitWebView* related);
  WebKitWebView* web_view() const { return view_; }
  void evaluate_in_page(const std::string& script);
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  const std::string& content_security_policy() const { return settings_.content_security_policy; }
  Result<void> toggle_inspector() {
    if (!debug_tools_enabled()) return err("the developer tools are off (set VYAGENT_DEBUG=1 to turn them on)");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return {};
  }

 private:
  void start_loading();
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

  // The init script joins the page's world after the page API, in place of the last one; the relay lives in
  // a world of its own.
  void set_init_script(const std::string& script) {
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
    if (init_user_script_) {
      webkit_user_content_manager_remove_script(ucm, init_user_script_);
      webkit_user_script_unref(init_user_script_);
      init_user_script_ = nullptr;
    }
    settings_.init_script = script;
    if (!script.empty()) init_user_script_ = add_user_script(ucm, app_only(script), nullptr);
  }

  GtkAppImpl& app_;
  WindowSettings settings_;
  PageSetupFn page_setup_;
  WebKitUserScript* init_user_script_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;  // the page has been asked for
  bool early_load_ = false;  // the engine was asked for the page before load_page (its document is held)
  WebKitURISchemeRequest* held_document_ = nullptr;
  gpointer held_sources_ = nullptr;
  int last_x_ = INT32_MIN, last_y_ = INT32_MIN, last_w_ = -1, last_h_ = -1;
};

class GtkAppImpl final : public App {
 public:
  GtkAppImpl(std::shared_ptr<const config::AppContext> context, Builder builder, WebKitWebContext* web_context,
             PreviewStore& previews, config::WarmFiles& warm)
      : context_(std::move(context)), builder_(std::move(builder)), web_context_(web_context), previews_(previews),
        warm_(warm),
        runtime_(make_thread_runtime()),
        autostart_(make_autostart(context_->identifier, context_->package.name)) {}

  const config::AppContext& context() const override { return *context_; }
  Runtime& runtime() override { return *runtime_; }

  Result<Window*> create_window(WindowSettings settings) override {
    if (windows_.count(settings.label)) return err("a window labelled " + settings.label + " already exists");
    auto label = settings.label;
    // The page's own files are decoded while the engine starts its web process.
    warm_.ahead(config::page_file_keys(*context_->web_files, "/" + settings.page));
    auto w = std::make_unique<GtkWindowImpl>(*this, std::move(settings));
    // Every window after the first joins the first one's web process: a second process costs about
    // 200 MiB, and all windows show pages of the same app origin. Each view still has its own user
    // content (scripts, bridge world), settings and policy, so no page sees more than before.
    WebKitWebView* related = windows_.empty() ? nullptr : first_view_;
    if (auto r = w->create(web_context_, *context_, related); !r) return err(r.error());
    if (windows_.empty()) first_view_ = w->web_view();
    Window* raw = w.get();
    windows_[label] = std::move(w);
    return raw;
  }
  Window* window(const std::string& label) override {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  void emit(const std::string& event, const Json& payload) override { emit_where("", event, payload); }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    emit_where(label, event, payload);
  }

  void post_to_main(std::function<void()> fn) override { post(std::move(fn)); }

  void exit(int code) override {
    if (!on_main_thread()) {
      post([this, code] { exit(code); });
      return;
    }
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    // Whatever runs is told first, so that waits end while the handlers below stop the node and the
    // keep-awake worker; a dialog open now answers nothing instead of holding its caller.
    runtime_->request_stop();
    close_file_dialogs();
    if (on_run_event_) {
      on_run_event_(*this, RunEvent::ExitRequested);
      on_run_event_(*this, RunEvent::Exit);
    }
    gtk_main_quit();
  }

  std::optional<std::string> resource_dir() override {
    auto exe = os::current_exe();
    if (!exe) return std::nullopt;
    return exe->parent_path().string();
  }

  void restart() override {
    if (!on_main_thread()) {
      post([this] { restart(); });
      return;
    }
    exit(0);
    auto exe = os::current_exe();
    if (exe) {
      std::string path = exe->string();
      char* argv[] = {path.data(), nullptr};
      ::execv(path.c_str(), argv);
    }
  }

  Result<Tray*> create_tray(TraySettings settings) override {
    auto t = make_tray(std::move(settings));
    if (!t) return err(t.error());
    tray_ = std::move(*t);
    return tray_.get();
  }
  Tray* tray() override { return tray_.get(); }
  std::vector<Monitor> monitors() override { return list_monitors(); }
  std::optional<Monitor> primary_monitor() override { return gtk::monitor_at(Point{0, 0}); }
  std::optional<Monitor> monitor_at(Point p) override { return gtk::monitor_at(p); }
  std::optional<Point> cursor_position() override { return pointer_position(); }
  Autostart& autostart() override { return *autostart_; }
  Result<bool> notify(const std::string& title, const std::string& body) override {
    return show_notification(context_->package.name, title, body);
  }
  // A dialog asked for while the program quits is not opened: it answers nothing at once.
  void pick_folder(std::function<void(std::optional<std::string>)> done) override {
    run_on_main([this, done = std::move(done)]() mutable {
      if (exiting_) return done(std::nullopt);
      run_folder_dialog(main_gtk_window(), std::move(done));
    });
  }
  void save_file(const std::string& name, std::function<void(std::optional<std::string>)> done) override {
    run_on_main([this, name, done = std::move(done)]() mutable {
      if (exiting_) return done(std::nullopt);
      run_save_dialog(main_gtk_window(), name, std::move(done));
    });
  }
  void clipboard_files(std::function<void(std::vector<std::string>)> done) override {
    run_on_main([done = std::move(done)]() mutable { read_clipboard_files(std::move(done)); });
  }

  void handle_call(const CommandCall& call, Responder respond) {
    if (call.name == kStorePreviewCommand) return respond(store_preview(call));
    // The developer tools belong to the window the call came from.
    if (call.name == "plugin:webview|internal_toggle_devtools" && call.local_origin &&
        context_->permissions.allows(call.name, call.window, call.local_origin)) {
      auto it = windows_.find(call.window);
      if (it == windows_.end()) return respond(err("window not found"));
      auto shown = it->second->toggle_inspector();
      return respond(shown ? Result<Json>(Json(nullptr)) : Result<Json>(err(shown.error())));
    }
    dispatch_call(*this, builder_.invoke, call, std::move(respond));
  }

  int run(RunEventHandler on_run_event) {
    on_run_event_ = std::move(on_run_event);
    // A termination signal quits like the tray's "Quit".
    SignalWatch signals([this] {
      runtime_->request_stop();
      post([this] { exit(0); });
    });
    post([this] {
      if (builder_.setup) {
        auto r = builder_.setup(*this);
        if (!r) {
          std::fprintf(stderr, "error while running the VYAgent desktop app setup: %s\n", r.error().c_str());
          // The exit path, so that what the hook had started (the node) is stopped.
          exit(101);
          return;
        }
      }
      if (on_run_event_) on_run_event_(*this, RunEvent::Ready);
    });
    gtk_main();
    return exit_code_;
  }

 private:
  void run_on_main(std::function<void()> fn) {
    if (on_main_thread())
      fn();
    else
      post(std::move(fn));
  }
  GtkWindow* main_gtk_window();

  // {html} -> {url}: the one-time address of a previewed page (see PreviewStore). Only the app's own
  // pages may hand one over; what the preview runs never reaches this bridge.
  Result<Json> store_preview(const CommandCall& call) {
    if (!call.local_origin) return err(config::PermissionSet::refusal(call.name));
    auto html = call.args.find("html");
    if (html == call.args.end() || !html->is_string())
      return err("invalid args `html` for command `" + call.name + "`: expected a string");
    auto url = previews_.put(html->get<std::string>());
    if (!url) return err(url.error());
    return Json{{"url", *url}};
  }

  void emit_where(const std::string& label, const std::string& event, const Json& payload) {
    if (!on_main_thread()) {
      post([this, label, event, payload] { emit_where(label, event, payload); });
      return;
    }
    std::string script = "window.__VY_SHELL__&&window.__VY_SHELL__.__dispatch(" + dump_json(Json(event)) + "," +
                         dump_json(payload) + ");";
    for (auto& [l, w] : windows_)
      if (label.empty() || l == label) w->evaluate_in_page(script);
  }

  std::shared_ptr<const config::AppContext> context_;
  Builder builder_;
  WebKitWebContext* web_context_;
  PreviewStore& previews_;
  config::WarmFiles& warm_;
  std::unique_ptr<Runtime> runtime_;
  std::map<std::string, std::unique_ptr<GtkWindowImpl>> windows_;
  WebKitWebView* first_view_ = nullptr;  // owned by its window, which lives as long as the app
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Autostart> autostart_;
  RunEventHandler on_run_event_;
  int exit_code_ = 0;
  bool exiting_ = false;
};

GtkWindow* GtkAppImpl::main_gtk_window() {
  auto it = windows_.find("main");
  return it == windows_.end() ? nullptr : it->second->gtk_window();
}

Result<void> GtkWindowImpl::create(WebKitWebContext* context, const config::AppContext& app_context,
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
  g_object_unref(ucm);
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  WebKitSettings* ws = webkit_web_view_get_settings(view_);
  // The inspector and the "Inspect Element" menu only for developers who ask for them.
  webkit_settings_set_enable_developer_extras(ws, debug_tools_enabled());
  webkit_settings_set_javascript_can_access_clipboard(ws, TRUE);
  if (switches.autoplay_without_gesture) webkit_settings_set_media_playback_requires_user_gesture(ws, FALSE);
  // A developer's aid: page console messages (WebKitGTK writes them on standard error, whatever the name says).
  if (g_getenv("VYAGENT_WEB_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(ws, TRUE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, settings_.title.c_str());
  set_product_icon(win, app_context);
  gtk_window_set_default_size(win, static_cast<int>(settings_.size.width), static_cast<int>(settings_.size.height));
  if (settings_.min_size) {
    GdkGeometry g{};
    g.min_width = static_cast<int>(settings_.min_size->width);
    g.min_height = static_cast<int>(settings_.min_size->height);
    gtk_window_set_geometry_hints(win, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (!settings_.resizable)
    fix_window_size(win, static_cast<int>(settings_.size.width), static_cast<int>(settings_.size.height));
  gtk_window_set_decorated(win, settings_.decorations);
  gtk_window_set_keep_above(win, settings_.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, settings_.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, settings_.skip_taskbar);
  gtk_window_set_focus_on_map(win, settings_.focused);
  if (!settings_.focused) gtk_window_set_accept_focus(win, FALSE);
  if (settings_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (settings_.position)
    gtk_window_move(win, static_cast<int>(std::lround(settings_.position->x)),
                    static_cast<int>(std::lround(settings_.position->y)));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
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

void GtkWindowImpl::start_loading() {
  loaded_ = true;
  if (!early_load_) webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/" + settings_.page).c_str());
  if (settings_.visible) gtk_widget_show(window_);
}

void GtkWindowImpl::evaluate_in_page(const std::string& script) {
  // Events carry app data: a page that has navigated away from the app gets none.
  if (!view_ || !is_app_url(url())) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  WindowEvent e;
  e.kind = WindowEvent::Kind::CloseRequested;
  if (self->settings_.on_event) self->settings_.on_event(e);
  return e.prevent_close ? TRUE : FALSE;
}

gboolean GtkWindowImpl::on_configure(GtkWidget* w, GdkEventConfigure* ev, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  if (!self->settings_.on_event) return FALSE;
  double s = gtk_widget_get_scale_factor(w);
  if (ev->x != self->last_x_ || ev->y != self->last_y_) {
    self->last_x_ = ev->x;
    self->last_y_ = ev->y;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Moved;
    e.position = Point{ev->x * s, ev->y * s};
    self->settings_.on_event(e);
  }
  if (ev->width != self->last_w_ || ev->height != self->last_h_) {
    self->last_w_ = ev->width;
    self->last_h_ = ev->height;
    WindowEvent e;
    e.kind = WindowEvent::Kind::Resized;
    e.size = Size{ev->width * s, ev->height * s};
    self->settings_.on_event(e);
  }
  return FALSE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView* view, WebKitLoadEvent e, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  if (!self->settings_.on_page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (e == WEBKIT_LOAD_STARTED) self->settings_.on_page_load(PageLoad::Started, uri ? uri : "");
  if (e == WEBKIT_LOAD_FINISHED) self->settings_.on_page_load(PageLoad::Finished, uri ? uri : "");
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

gboolean GtkWindowImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  CommandCall call;
  call.window = self->settings_.label;
  call.origin = self->url();
  call.local_origin = is_app_url(call.origin);
  gchar* text = jsc_value_to_json(value, 0);
  Json msg = text ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed call");
    return TRUE;
  }
  call.name = msg["cmd"].get<std::string>();
  if (msg.contains("args") && msg["args"].is_object()) call.args = msg["args"];
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto answer = [js, reply](Result<Json> r) {
    auto finish = [js, reply, r = std::move(r)] {
      if (r) {
        JSCValue* v = to_js_value(js, *r);
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, r.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (on_main_thread())
      finish();
    else
      post(std::move(finish));
  };
  self->app_.handle_call(call, std::move(answer));
  return TRUE;
}

// What the scheme's file server answers from: the app's files and the previewed pages.
struct SchemeSources {
  std::shared_ptr<const config::AppContext> context;
  PreviewStore previews;
  std::unique_ptr<config::WarmFiles> warm;
};

void fail_request(WebKitURISchemeRequest* request, const std::string& why) {
  GError* e = g_error_new_literal(g_quark_from_static_string("vyagent"), 404, why.c_str());
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// Answers `request` with `body` and `headers` (the body is moved into the response, not copied).
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : headers) soup_message_headers_append(soup, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* sources = static_cast<SchemeSources*>(data);
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  const std::string uri = raw ? raw : "";
  // A previewed page: once, with the preview's own policy (never the app's), and never cached.
  if (url_has_origin(uri, kPreviewOrigin)) {
    auto html = sources->previews.take(uri);
    if (!html) return fail_request(request, "no such preview");
    return finish_request(request, 200, "text/html; charset=utf-8", std::move(*html),
                          {{"Content-Security-Policy", std::string(kPreviewPolicy)},
                           {"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"}});
  }
  auto res =
      config::serve_web_request(*sources->context->web_files, uri, kAppOrigin, kAppOrigin, sources->warm.get());
  if (!res) return fail_request(request, res.error());
  std::vector<std::pair<std::string, std::string>> headers(res->headers.begin(), res->headers.end());
  // Every file carries the window's policy: documents and workers both take theirs from their response. A
  // page (a document of the app) begins a load of the window: its script and policy are taken now.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* window = view ? static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
  if (window && res->content_type.starts_with("text/html")) {
    if (window->hold_document(request, data)) return;
    window->begin_page_load();
  }
  if (window && !window->content_security_policy().empty())
    headers.emplace_back("Content-Security-Policy", window->content_security_policy());
  finish_request(request, res->status, res->content_type, std::move(res->body), headers);
}

class GtkShellImpl final : public Shell {
 public:
  explicit GtkShellImpl(GtkShellOptions options) : options_(std::move(options)) {}

  Result<void> build(Builder builder, std::shared_ptr<const config::AppContext> context) override {
    // Positions of undecorated windows are only readable and settable under X11.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return err("cannot open the display");
    WebKitWebsiteDataManager* data = nullptr;
    if (!options_.web_data_dir.empty()) {
      auto base = options_.web_data_dir.string();
      auto cache = (options_.web_data_dir / "cache").string();
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             cache.c_str(), nullptr);
    }
    web_context_ = data ? webkit_web_context_new_with_website_data_manager(data) : webkit_web_context_new();
    if (data) g_object_unref(data);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context_);
    // Both are needed: a scheme that is not secure and CORS-enabled cannot load module scripts.
    webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
    context_ = std::move(context);
    for (auto& plugin : builder.plugins) {
      if (plugin.kind != PluginKind::SingleInstance) continue;
      auto on_second = plugin.on_second_instance;
      bool first = claim_single_instance(context_->identifier, [this, on_second](const std::vector<std::string>& args,
                                                                                  const std::string& cwd) {
        if (on_second && app_) post([this, on_second, args, cwd] { on_second(*app_, args, cwd); });
      });
      if (!first) {
        secondary_ = true;
        return {};
      }
    }
    sources_ = std::make_unique<SchemeSources>();
    sources_->context = context_;
    sources_->warm = std::make_unique<config::WarmFiles>(context_->web_files);
    webkit_web_context_register_uri_scheme(web_context_, kScheme, serve_scheme, sources_.get(), nullptr);
    app_ = std::make_unique<GtkAppImpl>(context_, std::move(builder), web_context_, sources_->previews,
                                        *sources_->warm);
    return {};
  }

  // A second instance has handed its launch to the first one and ends at once.
  int run(RunEventHandler on_run_event) override { return secondary_ ? 0 : app_->run(std::move(on_run_event)); }

 private:
  GtkShellOptions options_;
  std::shared_ptr<const config::AppContext> context_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<SchemeSources> sources_;  // before app_, which keeps a reference into it
  std::unique_ptr<GtkAppImpl> app_;
  bool secondary_ = false;
};

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(GtkShellOptions options) {
  return std::make_unique<GtkShellImpl>(std::move(options));
}

}  // namespace vy::shell::gtk
