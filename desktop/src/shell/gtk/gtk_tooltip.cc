// A page element's tooltip (its `title`) goes when the element is no longer under the pointer, also when the
// pointer never moved: the page changed under it instead (a menu opened over it, its row was replaced or
// removed).
//
// The engine finds what lies under the pointer only when the pointer moves: the tooltip it chose for the
// element the pointer last moved over stays on screen, over whatever took the element's place, until the
// pointer moves again. So while a tooltip of the view is showing, the view is handed a motion event at the
// pointer's current place four times a second; the engine looks again and drops the tooltip, or gives the new
// element's, and keeps it unchanged while the same element is under the pointer. The motion goes to the view's
// own handlers alone (the input ordering among them, so it keeps its place behind input held there), never
// through the toolkit's tooltip handling, which would take it for a move and start its delay again.
//
// Nothing is sent while a button is held (that would be a drag's move), while something holds a grab, or while
// a menu or other popup of the program is open over the page. The timer starts when the toolkit asks the view
// for its tooltip (it does before it shows one) and ends at the first tick that finds no tooltip showing or
// the pointer off the view: none runs while the view shows no tooltip.
#include <webkit2/webkit2.h>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

constexpr guint kRecheckMs = 250;

constexpr auto kButtonsMask = GdkModifierType(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK |
                                              GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// The toolkit's tooltip window is a popup of its own kind, named "tooltip" for its style.
bool is_tooltip_window(GtkWidget* w) {
  const char* css = gtk_widget_class_get_css_name(GTK_WIDGET_GET_CLASS(w));
  return css && g_str_equal(css, "tooltip");
}

// What the program has on screen beside its windows: whether a tooltip shows, whether a menu or another popup
// (a drop-down of the page, a drag's icon) is open.
struct Popups {
  bool tooltip = false;
  bool other = false;
};

Popups popups_shown() {
  Popups seen;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
    (is_tooltip_window(w) ? seen.tooltip : seen.other) = true;
  }
  g_list_free(all);
  return seen;
}

class TooltipKeeper {
 public:
  explicit TooltipKeeper(WebKitWebView* view) : view_(GTK_WIDGET(view)) {}
  ~TooltipKeeper() {
    if (timer_) g_source_remove(timer_);
  }

  // The toolkit asks the view for its tooltip before it shows one, and on each move while one may show.
  static gboolean on_query(GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer p) {
    static_cast<TooltipKeeper*>(p)->start();
    return FALSE;
  }

 private:
  void start() {
    if (!timer_) timer_ = g_timeout_add(kRecheckMs, &TooltipKeeper::on_tick, this);
  }

  static gboolean on_tick(gpointer p) {
    auto* self = static_cast<TooltipKeeper*>(p);
    if (self->tick()) return G_SOURCE_CONTINUE;
    self->timer_ = 0;
    return G_SOURCE_REMOVE;
  }

  // Answers whether to look again on the next tick.
  bool tick() {
    GdkWindow* window = gtk_widget_get_window(view_);
    GdkDisplay* display = gtk_widget_get_display(view_);
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!window || !pointer || !gtk_widget_get_has_tooltip(view_)) return false;
    const Popups shown = popups_shown();
    if (!shown.tooltip) return false;
    // Where the pointer is, in the view's own window, and whether the view is what it is over.
    double x = 0, y = 0;
    GdkModifierType state{};
    gdk_window_get_device_position_double(window, pointer, &x, &y, &state);
    if (gdk_device_get_window_at_position(pointer, nullptr, nullptr) != window) return false;
    if ((state & kButtonsMask) || shown.other || gtk_grab_get_current() ||
        gdk_display_device_is_grabbed(display, pointer))
      return true;
    double root_x = 0, root_y = 0;
    gdk_device_get_position_double(pointer, nullptr, &root_x, &root_y);

    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    motion->motion.window = GDK_WINDOW(g_object_ref(window));
    motion->motion.send_event = TRUE;
    motion->motion.time = GDK_CURRENT_TIME;
    motion->motion.x = x;
    motion->motion.y = y;
    motion->motion.x_root = root_x;
    motion->motion.y_root = root_y;
    motion->motion.state = state;
    gdk_event_set_device(motion, pointer);
    gdk_event_set_source_device(motion, pointer);
    gtk_widget_event(view_, motion);
    gdk_event_free(motion);
    return true;
  }

  GtkWidget* view_;
  guint timer_ = 0;
};

}  // namespace

void keep_tooltip_current(WebKitWebView* view) {
  auto* keeper = new TooltipKeeper(view);
  g_object_set_data_full(G_OBJECT(view), "vy-tooltip-keeper", keeper,
                         [](gpointer p) { delete static_cast<TooltipKeeper*>(p); });
  g_signal_connect(view, "query-tooltip", G_CALLBACK(TooltipKeeper::on_query), keeper);
}

}  // namespace vy::shell::gtk
