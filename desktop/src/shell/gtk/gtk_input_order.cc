// Keys and clicks reach the page in the order the user gave them, and none is lost on the way.
//
// The engine hands key presses to the web process one at a time, each once the page has taken the one
// before, and mouse events the same way in a queue of their own: when the page falls behind a fast typist,
// a click overtakes the keys still waiting, moves the focus, and the rest of the text lands in the clicked
// field (and a key typed right after a click can overtake the click the same way). So when the kind of
// input changes, from keys to a click or from a click to keys, the new input (and whatever follows it)
// waits here until the page has seen every key press and mouse press sent to it before: a counter in our
// own script world tells how many it has seen, and the held events then go to the engine in their order.
// Typing alone, or clicking alone, never waits.
//
// How long to wait is never a guess on the page's clock: a loaded machine keeps a page busy for seconds, and
// a timer in the page can fire before input already queued for it. The shell asks the page again while
// it answers, until the page has seen every press sent to it, or, for keys, every key release (the engine
// may swallow a press, never its release, and releases follow their presses). A page without the counter
// (loading, or not ours) or whose focus is in a subframe cannot count, and the held events go on; only
// input that no page can ever count (none is known) waits for five seconds without progress. Once the page
// has caught up it answers after its next frame, when the engine knows where the focus and the caret now
// are.
//
// A key the page did not handle comes back: the engine hands the same event to the window again, for its
// shortcuts, and lets the next key event that reaches the view go past the page. That event must pass at
// once and count for nothing: held back, the pass would fall to the next real key (which the page would
// then never get), and counted, the page would be waited for in vain.
//
// The engine also swallows the first key press that follows a click moving the focus from one text field
// to another: the page never sees its keydown, only its keyup. So after a click the shell hands over the
// typing up to the first key release, asks the page, and when the page saw a keyup without its keydown
// and the input method did not take the key (no commit, no preedit) it gives the press to the engine once
// more.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <deque>
#include <string>

#include "shell/gtk/bridge_relay.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

// The event the display is handing to the widgets right now. A key the engine returns is a copy it hands
// to the window itself, never this one, and a key typed twice within one millisecond (a loaded X server
// stamps a burst alike) looks the same as the first one's return in every field: only where it came from
// tells them apart, and taking a new key for a return would leave it uncounted while the page sees it.
const GdkEvent* from_display = nullptr;

void dispatch_from_display(GdkEvent* event, gpointer) {
  const GdkEvent* outer = from_display;
  from_display = event;
  gtk_main_do_event(event);
  from_display = outer;
}

// `__vyInputSeen(n, u)` answers how many key and mouse presses the page has seen and how many key releases
// (once the presses reach `n`, or the releases reach `u` when `u` is not negative: after the next frame),
// whether a keyup came without its keydown since the last question, and whether the focus is in a subframe
// (whose keys it cannot see).
constexpr const char* kInputCounterScript = R"JS((function () {
  if (window.top !== window) return;
  var seen = 0;
  var ups = 0;
  var down = {};
  var orphan = false;
  var count = function (e) {
    if (!e.isTrusted) return;
    seen++;
    if (e.type === 'keydown') down[e.code] = true;
  };
  window.addEventListener('keydown', count, true);
  window.addEventListener('mousedown', count, true);
  window.addEventListener('keyup', function (e) {
    if (!e.isTrusted) return;
    ups++;
    if (down[e.code]) delete down[e.code];
    else orphan = true;
  }, true);
  var answer = function () {
    var focused = document.activeElement;
    var a = { seen: seen, ups: ups, orphan: orphan, inFrame: !!focused && /^(IFRAME|FRAME|OBJECT|EMBED)$/.test(focused.tagName) };
    orphan = false;
    return a;
  };
  window.__vyInputSeen = function (n, u) {
    if (seen < n && !(u >= 0 && ups >= u)) return answer();
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { setTimeout(function () { resolve(answer()); }, 0); });
    });
  };
})();)JS";

class InputOrder {
 public:
  explicit InputOrder(WebKitWebView* view) : view_(view), cancel_(g_cancellable_new()) {}
  ~InputOrder() {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (again_) g_source_remove(again_);
    for (GdkEvent* e : held_) gdk_event_free(e);
    if (first_key_) gdk_event_free(first_key_);
  }

  static gboolean on_input(GtkWidget*, GdkEvent* event, gpointer p) {
    return static_cast<InputOrder*>(p)->take(event) ? TRUE : FALSE;
  }
  static void on_load(WebKitWebView*, WebKitLoadEvent e, gpointer p) {
    // A new document counts from nothing.
    if (e == WEBKIT_LOAD_COMMITTED) {
      auto* self = static_cast<InputOrder*>(p);
      self->base_ = self->sent_;
      self->base_ups_ = self->sent_ups_;
    }
  }
  // The input method took a key (a commit or a preedit): the page is not meant to see its keydown.
  static void on_input_method(InputOrder* self) { self->input_method_acted_ = true; }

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
    if (e->type == GDK_KEY_RELEASE) ++sent_ups_;
    Kind k = kind_of(e);
    if (k == Kind::None) return;
    ++sent_;
    last_ = k;
  }

  // A key event handed to the engine: what its return after the page left it unhandled looks like.
  struct KeySeen {
    GdkEventType type;
    guint32 time;
    guint16 code;
    guint keyval;
    bool operator==(const KeySeen&) const = default;
  };
  static bool is_key(const GdkEvent* e) { return e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE; }
  static KeySeen key_seen(const GdkEvent* e) {
    return {e->type, e->key.time, e->key.hardware_keycode, e->key.keyval};
  }
  void handed(const GdkEvent* e) {
    if (!is_key(e)) return;
    handed_.push_back(key_seen(e));
    if (handed_.size() > kHandedKept) handed_.pop_front();
  }
  // The engine returning a key it handed to the page: it goes on at once (at most once per key).
  bool returned(const GdkEvent* e) {
    if (!is_key(e)) return false;
    auto it = std::find(handed_.begin(), handed_.end(), key_seen(e));
    if (it == handed_.end()) return false;
    handed_.erase(it);
    return true;
  }

  // True when the event is held back (the engine must not see it now).
  bool take(GdkEvent* event) {
    if (replaying_) {
      count(event);
      handed(event);
      return false;
    }
    if (event != from_display && returned(event)) return false;
    if (waiting_ || !held_.empty() || must_wait(event)) {
      held_.push_back(gdk_event_copy(event));
      if (!waiting_) wait();
      return true;
    }
    count(event);
    handed(event);
    return false;
  }

  // Holds everything from here until the page has seen what was sent, or can see no more of it.
  void wait() {
    waiting_ = true;
    target_ = sent_ - base_;
    // Keys the page has not seen pressed are through the engine once their releases have reached the page
    // (the engine swallows some presses, never their releases): no waiting on the clock for those.
    target_ups_ = last_ == Kind::Key ? sent_ups_ - base_ups_ : -1;
    previous_ = -1;
    orphan_ = false;
    ask();
  }

  void ask() {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "n", "x", static_cast<gint64>(target_));
    g_variant_dict_insert(&args, "u", "x", static_cast<gint64>(target_ups_));
    webkit_web_view_call_async_javascript_function(
        view_, "return typeof __vyInputSeen === 'function' ? await __vyInputSeen(n, u) : null;", -1,
        g_variant_dict_end(&args), kBridgeWorld, nullptr, cancel_, &InputOrder::on_answer, this);
  }

  // Asks again a moment later, so that a page still working is not kept busy answering.
  void ask_soon() {
    again_ = g_timeout_add(10, [](gpointer p) {
      auto* self = static_cast<InputOrder*>(p);
      self->again_ = 0;
      self->ask();
      return G_SOURCE_REMOVE;
    }, this);
  }

  static void on_answer(GObject* view, GAsyncResult* result, gpointer p) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the view is gone, and this with it
    }
    auto* self = static_cast<InputOrder*>(p);
    gint64 seen = -1, ups = -1;
    bool orphan = false, in_frame = false;
    if (value && jsc_value_is_object(value)) {
      auto read = [value](const char* name) { return jsc_value_object_get_property(value, name); };
      JSCValue* v = read("seen");
      if (jsc_value_is_number(v)) seen = static_cast<gint64>(jsc_value_to_double(v));
      g_object_unref(v);
      v = read("ups");
      if (jsc_value_is_number(v)) ups = static_cast<gint64>(jsc_value_to_double(v));
      g_object_unref(v);
      v = read("orphan");
      orphan = jsc_value_to_boolean(v);
      g_object_unref(v);
      v = read("inFrame");
      in_frame = jsc_value_to_boolean(v);
      g_object_unref(v);
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    self->answered(seen, ups, orphan, in_frame);
  }

  void answered(gint64 seen, gint64 ups, bool orphan, bool in_frame) {
    orphan_ = orphan_ || orphan;
    gint64 now = g_get_monotonic_time();
    if (seen + ups != previous_) previous_ = seen + ups, progress_at_ = now;
    bool through = seen >= target_ || (target_ups_ >= 0 && ups >= target_ups_);
    // A page without the counter (loading, or not ours) cannot say more, nor can one whose focus is in a
    // subframe: the input goes on. The clock is the last resort only, for input the page can never count.
    bool blind = seen < 0 || in_frame;
    bool quiet = now - progress_at_ >= kQuietUs;
    if (!through && !blind && !quiet) return ask_soon();
    // Presses the page has not seen by now it never will (the engine swallowed them): its count goes on
    // from here. Releases are never swallowed, only late: those still on their way when the presses were
    // all seen count when they arrive, so the release count keeps its base unless the page could not
    // count them (no counter, focus in a subframe, or no progress at all). A base set too far on would
    // let a later wait end a key early; one left behind only falls back on the presses.
    base_ = sent_ - std::max<gint64>(seen, 0);
    gint64 ups_base_now = sent_ups_ - std::max<gint64>(ups, 0);
    base_ups_ = blind || (quiet && !through) ? ups_base_now : std::min(base_ups_, ups_base_now);
    known_ = sent_;
    waiting_ = false;
    if (first_key_) {
      GdkEvent* press = first_key_;
      first_key_ = nullptr;
      if (orphan_ && !in_frame && !input_method_acted_) {
        GdkEvent* up = gdk_event_copy(press);
        up->type = GDK_KEY_RELEASE;
        replay(press);
        replay(up);
        gdk_event_free(up);
        known_ = sent_;
      }
      gdk_event_free(press);
    }
    release();
  }

  void replay(GdkEvent* e) {
    replaying_ = true;
    gtk_widget_event(GTK_WIDGET(view_), e);
    replaying_ = false;
  }

  // Hands the held events to the engine in their order. One that changes the kind of input again waits
  // for the page once more; after a click, the typing goes as far as its first key release and the page
  // is asked whether the key reached it.
  void release() {
    while (!held_.empty() && !waiting_) {
      GdkEvent* e = held_.front();
      if (must_wait(e)) return wait();
      held_.pop_front();
      bool after_click = e->type == GDK_KEY_PRESS && last_ == Kind::Mouse;
      replay(e);
      if (after_click) {
        first_key_ = gdk_event_copy(e);
        input_method_acted_ = false;
      }
      bool check = first_key_ && e->type == GDK_KEY_RELEASE;
      gdk_event_free(e);
      if (check) wait();
    }
  }

  WebKitWebView* view_;
  GCancellable* cancel_;
  guint again_ = 0;  // the timer of the next question
  std::deque<GdkEvent*> held_;
  std::deque<KeySeen> handed_;  // the last key events handed to the engine, that it may return
  // A page far behind a fast typist has hundreds of key events queued before the engine returns one the
  // page left unhandled: an entry must outlive that queue, or its return would be taken for new input,
  // counted for a page that never sees it and held, costing the key after it.
  static constexpr std::size_t kHandedKept = 4096;
  bool waiting_ = false;
  gint64 target_ = 0;    // what the page's count must reach
  gint64 previous_ = -1; // the page's last answer while waiting
  gint64 progress_at_ = 0; // when that answer changed (monotonic microseconds)
  gint64 target_ups_ = -1; // what the page's count of key releases must reach (-1: the presses decide)
  static constexpr gint64 kQuietUs = 5000000;
  bool orphan_ = false;  // the page saw a keyup without its keydown while waiting
  gint64 sent_ = 0;      // key and mouse presses handed to the engine
  gint64 known_ = 0;     // sent_ when the page last answered it had seen them all
  gint64 base_ = 0;      // sent_ when the page's count began
  gint64 sent_ups_ = 0;  // key releases handed to the engine
  gint64 base_ups_ = 0;  // sent_ups_ when the page's count began
  Kind last_ = Kind::None;
  bool replaying_ = false;
  GdkEvent* first_key_ = nullptr;  // the first key press after a click, until the page has answered for it
  bool input_method_acted_ = false;
};

}  // namespace

void keep_input_order(WebKitWebView* view, WebKitUserContentManager* ucm) {
  const gchar* allow[] = {"vyagent://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(kInputCounterScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  // Once for the process: GTK's own event handling, noting which event came from the display.
  [[maybe_unused]] static const bool dispatching = [] {
    gdk_event_handler_set(&dispatch_from_display, nullptr, nullptr);
    return true;
  }();
  auto* order = new InputOrder(view);
  g_object_set_data_full(G_OBJECT(view), "vy-input-order", order, [](gpointer p) { delete static_cast<InputOrder*>(p); });
  for (const char* signal : {"key-press-event", "key-release-event", "button-press-event", "button-release-event",
                             "motion-notify-event", "scroll-event"})
    g_signal_connect(view, signal, G_CALLBACK(InputOrder::on_input), order);
  g_signal_connect(view, "load-changed", G_CALLBACK(InputOrder::on_load), order);
  if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(view))
    for (const char* signal : {"committed", "preedit-started", "preedit-changed"})
      g_signal_connect_swapped(im, signal, G_CALLBACK(InputOrder::on_input_method), order);
}

}  // namespace vy::shell::gtk
