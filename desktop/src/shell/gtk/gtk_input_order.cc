// Keys and clicks reach the page in the order the user gave them.
//
// The engine hands key presses to the web process one at a time, each once the page has taken the one
// before, but sends clicks on their own way: when the page falls behind a fast typist, a click can overtake
// the keys still waiting, move the focus, and the rest of the text lands in the clicked field. So a click
// (and whatever input follows it) waits here while the page has not seen every key press sent to it: a
// counter of key presses in our own script world answers once it has caught up, then the held events go to
// the engine in their order. A page that stops counting (the keys went to a subframe, which the counter does
// not see, or the page is reloading) lets the click through after a second without any key seen, and the
// count starts again from what the page has seen.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <string>

#include "shell/gtk/bridge_relay.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

// `__vyKeysSeen(n)` answers the number of key presses the page has seen, once it is at least `n`, or once no
// key press has come for a second.
constexpr const char* kKeyCounterScript = R"JS((function () {
  if (window.top !== window) return;
  var seen = 0;
  var waiters = [];
  var settle = function (all) {
    waiters = waiters.filter(function (w) {
      if (!all && seen < w.n) return true;
      clearTimeout(w.timer);
      w.resolve(seen);
      return false;
    });
  };
  var idle = function (w) {
    clearTimeout(w.timer);
    w.timer = setTimeout(function () { waiters = waiters.filter(function (x) { return x !== w; }); w.resolve(seen); }, 1000);
  };
  window.addEventListener('keydown', function (e) {
    if (!e.isTrusted) return;
    seen++;
    settle(false);
    waiters.forEach(idle);
  }, true);
  window.__vyKeysSeen = function (n) {
    return new Promise(function (resolve) {
      var w = { n: n, resolve: resolve, timer: 0 };
      waiters.push(w);
      if (seen >= n) settle(false); else idle(w);
    });
  };
})();)JS";

class InputOrder {
 public:
  explicit InputOrder(WebKitWebView* view) : view_(view), cancel_(g_cancellable_new()) {}
  ~InputOrder() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    for (GdkEvent* e : held_) gdk_event_free(e);
  }

  static gboolean on_input(GtkWidget*, GdkEvent* event, gpointer p) {
    return static_cast<InputOrder*>(p)->take(event) ? TRUE : FALSE;
  }
  static void on_load(WebKitWebView*, WebKitLoadEvent e, gpointer p) {
    // A new document counts from nothing.
    if (e == WEBKIT_LOAD_COMMITTED) {
      auto* self = static_cast<InputOrder*>(p);
      self->base_ = self->sent_;
    }
  }

 private:
  // True when the event is held back (the engine must not see it now).
  bool take(GdkEvent* event) {
    if (replaying_) {
      if (event->type == GDK_KEY_PRESS) ++sent_;
      return false;
    }
    if (!held_.empty()) {
      held_.push_back(gdk_event_copy(event));
      return true;
    }
    switch (event->type) {
      case GDK_KEY_PRESS:
        ++sent_;
        return false;
      case GDK_BUTTON_PRESS:
      case GDK_2BUTTON_PRESS:
      case GDK_3BUTTON_PRESS:
        if (sent_ == known_) return false;
        held_.push_back(gdk_event_copy(event));
        ask();
        return true;
      default:
        return false;
    }
  }

  // Asks the page how many key presses it has seen, waiting for all sent so far.
  void ask() {
    const gint64 wanted = sent_ - base_;
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "n", "x", wanted);
    webkit_web_view_call_async_javascript_function(
        view_, "return typeof __vyKeysSeen === 'function' ? await __vyKeysSeen(n) : -1;", -1,
        g_variant_dict_end(&args), kBridgeWorld, nullptr, cancel_, &InputOrder::on_answer, this);
  }

  static void on_answer(GObject* view, GAsyncResult* result, gpointer p) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the view is gone, and this with it
    }
    auto* self = static_cast<InputOrder*>(p);
    gint64 seen = -1;
    if (value && jsc_value_is_number(value)) seen = static_cast<gint64>(jsc_value_to_double(value));
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    // What the page has not seen by now (or cannot count) it never will: its count goes on from here.
    self->base_ = self->sent_ - std::max<gint64>(seen, 0);
    self->known_ = self->sent_;
    self->release();
  }

  // Hands the held events to the engine in their order; a click among them waits again if keys went
  // out before it.
  void release() {
    while (!held_.empty()) {
      GdkEvent* e = held_.front();
      bool click = e->type == GDK_BUTTON_PRESS || e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS;
      if (click && sent_ != known_) return ask();
      held_.pop_front();
      replaying_ = true;
      gtk_widget_event(GTK_WIDGET(view_), e);
      replaying_ = false;
      gdk_event_free(e);
    }
  }

  WebKitWebView* view_;
  GCancellable* cancel_;
  std::deque<GdkEvent*> held_;
  gint64 sent_ = 0;   // key presses handed to the engine
  gint64 known_ = 0;  // sent_ when the page last answered it had seen them all
  gint64 base_ = 0;   // sent_ when the page's count began
  bool replaying_ = false;
};

}  // namespace

void keep_input_order(WebKitWebView* view, WebKitUserContentManager* ucm) {
  const gchar* allow[] = {"vyagent://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kKeyCounterScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  auto* order = new InputOrder(view);
  g_object_set_data_full(G_OBJECT(view), "vy-input-order", order, [](gpointer p) { delete static_cast<InputOrder*>(p); });
  for (const char* signal : {"key-press-event", "key-release-event", "button-press-event", "button-release-event",
                             "motion-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(InputOrder::on_input), order);
  g_signal_connect(view, "load-changed", G_CALLBACK(InputOrder::on_load), order);
}

}  // namespace vy::shell::gtk
