// Keys and clicks reach the page in the order the user gave them.
//
// The engine hands key presses to the web process one at a time, each once the page has taken the one
// before, and mouse events the same way in a queue of their own: when the page falls behind a fast typist,
// a click overtakes the keys still waiting, moves the focus, and the rest of the text lands in the clicked
// field (and a key typed right after a click can overtake the click the same way). So when the kind of
// input changes, from keys to a click or from a click to keys, the new input (and whatever follows it)
// waits here until the page has seen every key press and mouse press sent to it before: a counter in our
// own script world answers once it has caught up, then the held events go to the engine in their order.
// Typing alone, or clicking alone, never waits. A page that stops counting (the input went to a subframe,
// which the counter does not see, or the page is reloading) lets the input through after a second without
// any, and the count starts again from what the page has seen.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <string>

#include "shell/gtk/bridge_relay.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

// `__vyInputSeen(n)` answers how many key and mouse presses the page has seen, once that is at least `n` (and
// the frame after the last has been drawn), or once none has come for a second.
constexpr const char* kInputCounterScript = R"JS((function () {
  if (window.top !== window) return;
  var seen = 0;
  var waiters = [];
  var wake = function (w) {
    clearTimeout(w.timer);
    w.timer = setTimeout(function () { waiters = waiters.filter(function (x) { return x !== w; }); w.resolve(seen); }, 1000);
  };
  // Answered once the press has had its effect: a click moves the focus, and the engine tells the shell
  // where the caret now is with the next frame; a key sent before that could be dropped on the way.
  var settled = function (w) {
    requestAnimationFrame(function () { setTimeout(function () { w.resolve(seen); }, 0); });
  };
  var count = function (e) {
    if (!e.isTrusted) return;
    seen++;
    waiters = waiters.filter(function (w) {
      if (seen < w.n) return wake(w), true;
      clearTimeout(w.timer);
      settled(w);
      return false;
    });
  };
  window.addEventListener('keydown', count, true);
  window.addEventListener('mousedown', count, true);
  window.__vyInputSeen = function (n) {
    return new Promise(function (resolve) {
      var w = { n: n, resolve: resolve, timer: 0 };
      if (seen >= n) return settled(w);
      waiters.push(w);
      wake(w);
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
  enum class Kind { None, Key, Mouse };

  // What the page counts: a key press is a keydown, a (first) mouse press a mousedown.
  static Kind kind_of(const GdkEvent* e) {
    if (e->type == GDK_KEY_PRESS) return Kind::Key;
    if (e->type == GDK_BUTTON_PRESS) return Kind::Mouse;
    return Kind::None;
  }

  // Whether `e` must wait for the page to catch up: it changes the kind of input while the page may not
  // have seen all of the other kind yet.
  bool must_wait(const GdkEvent* e) const {
    Kind k = kind_of(e);
    return k != Kind::None && last_ != Kind::None && k != last_ && sent_ != known_;
  }

  void count(const GdkEvent* e) {
    Kind k = kind_of(e);
    if (k == Kind::None) return;
    ++sent_;
    last_ = k;
  }

  // True when the event is held back (the engine must not see it now).
  bool take(GdkEvent* event) {
    if (replaying_) {
      count(event);
      return false;
    }
    if (!held_.empty()) {
      held_.push_back(gdk_event_copy(event));
      return true;
    }
    if (must_wait(event)) {
      held_.push_back(gdk_event_copy(event));
      ask();
      return true;
    }
    count(event);
    return false;
  }

  // Asks the page how many presses it has seen, waiting for all sent so far.
  void ask() {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "n", "x", static_cast<gint64>(sent_ - base_));
    webkit_web_view_call_async_javascript_function(
        view_, "return typeof __vyInputSeen === 'function' ? await __vyInputSeen(n) : -1;", -1,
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

  // Hands the held events to the engine in their order; one that changes the kind of input again waits
  // for the page once more.
  void release() {
    while (!held_.empty()) {
      GdkEvent* e = held_.front();
      if (must_wait(e)) return ask();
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
  gint64 sent_ = 0;   // key and mouse presses handed to the engine
  gint64 known_ = 0;  // sent_ when the page last answered it had seen them all
  gint64 base_ = 0;   // sent_ when the page's count began
  Kind last_ = Kind::None;
  bool replaying_ = false;
};

}  // namespace

void keep_input_order(WebKitWebView* view, WebKitUserContentManager* ucm) {
  const gchar* allow[] = {"vyagent://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kInputCounterScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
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
