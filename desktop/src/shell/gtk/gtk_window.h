// One window of the app: a GtkWindow holding the web view that shows its page. The window half lives in
// gtk_window.cc, the web view and its page loads in gtk_web_view.cc, the page's calls and events in
// gtk_relay.cc.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "shell/shell.h"

namespace vy::shell::gtk {

class GtkAppImpl;

// The web view's data key that leads back to its window (the file server asks which window wants a file).
inline constexpr const char* kWindowKey = "vy-window";

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkAppImpl& app, WindowSettings settings) : app_(app), settings_(std::move(settings)) {}
  ~GtkWindowImpl() override;

  // The window (gtk_window.cc).
  const std::string& label() const override { return settings_.label; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<bool> is_visible() override;
  Result<double> scale_factor() override;
  Result<Point> outer_position() override;
  Result<Size> inner_size() override;
  Result<void> set_size(Size logical) override;
  Result<void> set_position(Point logical) override;
  Result<void> start_dragging() override;
  Result<void> toggle_maximize() override;
  Result<bool> is_maximized() override;
  Result<Monitor> current_monitor() override;
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

  // The web view and its page (gtk_web_view.cc).
  std::string url() override;
  Result<void> load_page(PageSetupFn setup) override;
  void reload() override;
  // `related`: a view whose web process this one joins (nullptr: a process of its own; a deferred page then
  // starts loading at once and waits for its document, see hold_document).
  Result<void> create(WebKitWebContext* context, const config::AppContext& app_context, WebKitWebView* related);
  WebKitWebView* web_view() const { return view_; }
  // The first window's page is asked for as soon as the window is built, so that the engine starts its
  // web process while the caller waits for what the page needs (the node); the document itself waits here
  // until load_page brings the page's setup. Answers whether it was kept.
  bool hold_document(WebKitURISchemeRequest* request, gpointer sources);
  // The file server is about to answer a page of the app to this window: the page's init script and policy
  // are taken now. The script reaches the web process before the page's response does (both travel on the
  // same connection, in order), so the document the response builds runs it first.
  void begin_page_load();
  const std::string& content_security_policy() const { return settings_.content_security_policy; }
  Result<void> toggle_inspector();

  GtkAppImpl& app() const { return app_; }

  // The page's calls and events (gtk_relay.cc).
  void evaluate_in_page(const std::string& script);
  // An event of the shell for this window's page alone.
  void tell_page(const std::string& event, const Json& payload);

 private:
  // gtk_window.cc: the GtkWindow around the view, as the settings ask for it, and its events.
  void build_window(const config::AppContext& app_context);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* e, gpointer self);

  // gtk_web_view.cc: the view with its scripts, settings and policies, and its page loads.
  Result<void> build_view(WebKitWebContext* context, const config::AppContext& app_context, WebKitWebView* related);
  void connect_view_signals();
  void start_loading();
  void set_init_script(const std::string& script);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
  // After a load has finished: asks the page whether its first screen is up (settings_.shown_when), a tenth
  // of a second after each answer, and reports PageLoad::Shown once, at the latest 10 s after the load.
  void watch_first_screen();
  void ask_first_screen();
  void report_shown();
  void stop_shown_watch();
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer self);

  // gtk_relay.cc: a call of the page.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);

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
  unsigned load_serial_ = 0;  // counts the loads begun: an answer about an earlier page is dropped
  guint shown_ask_timer_ = 0;
  guint shown_deadline_ = 0;
  int last_x_ = INT32_MIN, last_y_ = INT32_MIN, last_w_ = -1, last_h_ = -1;
  // The left-button press the page is seeing now, until its release: a window move starts from it.
  struct LeftPress {
    guint32 time = 0;
    int x_root = 0, y_root = 0;
  };
  std::optional<LeftPress> left_press_;
};

}  // namespace vy::shell::gtk
