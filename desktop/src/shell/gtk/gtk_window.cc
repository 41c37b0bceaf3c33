// The window half of an app window: the GtkWindow around the web view, its size, place, state and icon, and
// the window system's events (close asked for, moved, resized).
#include "shell/gtk/gtk_window.h"

#include <cmath>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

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

// The colour a window shows until its page paints: the toplevel's own ground, which is all there is to see
// before the web view has a frame of its own, and the view's, which stays under the page until the page
// covers it. A colour that does not parse leaves the toolkit's.
void set_ground(GtkWidget* window, WebKitWebView* view, const std::string& colour) {
  GdkRGBA rgba{};
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return;
  rgba.alpha = 1;
  webkit_web_view_set_background_color(view, &rgba);
  gchar* css_colour = gdk_rgba_to_string(&rgba);
  const std::string rule = std::string("window { background-color: ") + css_colour + "; }";
  g_free(css_colour);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

// A window whose page has not been asked for yet would show a blank view: it only remembers to show.
Result<void> GtkWindowImpl::show() {
  settings_.visible = true;
  if (loaded_) gtk_widget_show(window_);
  return {};
}

Result<void> GtkWindowImpl::hide() {
  settings_.visible = false;
  gtk_widget_hide(window_);
  return {};
}

Result<void> GtkWindowImpl::unminimize() {
  if (loaded_) gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Result<void> GtkWindowImpl::set_focus() {
  if (loaded_) gtk_window_present(GTK_WINDOW(window_));
  return {};
}

Result<bool> GtkWindowImpl::is_visible() { return static_cast<bool>(gtk_widget_get_visible(window_)); }

Result<double> GtkWindowImpl::scale_factor() { return static_cast<double>(gtk_widget_get_scale_factor(window_)); }

Result<Point> GtkWindowImpl::outer_position() {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  double s = gtk_widget_get_scale_factor(window_);
  return Point{x * s, y * s};
}

Result<Size> GtkWindowImpl::inner_size() {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  double s = gtk_widget_get_scale_factor(window_);
  return Size{w * s, h * s};
}

Result<void> GtkWindowImpl::set_size(Size logical) {
  int w = static_cast<int>(std::lround(logical.width)), h = static_cast<int>(std::lround(logical.height));
  if (!settings_.resizable) fix_window_size(GTK_WINDOW(window_), w, h);
  gtk_window_resize(GTK_WINDOW(window_), w, h);
  return {};
}

Result<void> GtkWindowImpl::set_position(Point logical) {
  gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(logical.x)),
                  static_cast<int>(std::lround(logical.y)));
  return {};
}

// A move belongs to a press of the left button that is still held: the window system then ends it when the
// button comes up. The page asks by a call that may arrive after the release (a plain click, a short flick);
// a move started then would have no release left to end it and the window would follow the pointer until
// the next click. So the press must be one the page has seen and not yet seen released, and the display must
// still hold the button down. The move starts from where and when the button went down (a move stamped
// "now" could also take a grab from a newer one).
Result<void> GtkWindowImpl::start_dragging() {
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return err("window not realized");
  if (!left_press_) return err("no mouse button is held");
  LeftPress press = *left_press_;
  left_press_.reset();  // the release goes to the move, never to the page
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return err("no pointer device");
  GdkModifierType state{};
  gdk_device_get_state(pointer, gw, nullptr, &state);
  if (!(state & GDK_BUTTON1_MASK)) return err("no mouse button is held");
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, press.x_root, press.y_root, press.time);
  return {};
}

Result<void> GtkWindowImpl::toggle_maximize() {
  // Only a window the user may resize has a maximised state (the bubble has none).
  if (!settings_.resizable) return {};
  if (gtk_window_is_maximized(GTK_WINDOW(window_)))
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
  return {};
}

Result<bool> GtkWindowImpl::is_maximized() { return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(window_))); }

Result<Monitor> GtkWindowImpl::current_monitor() {
  GdkWindow* gw = gtk_widget_get_window(window_);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = gw ? gdk_display_get_monitor_at_window(display, gw) : gdk_display_get_primary_monitor(display);
  if (!m) return err("no monitor");
  return describe_monitor(m);
}

void GtkWindowImpl::build_window(const config::AppContext& app_context) {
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
  } else if (!settings_.background.empty()) {
    set_ground(window_, view_, settings_.background);
  }
  if (settings_.position)
    gtk_window_move(win, static_cast<int>(std::lround(settings_.position->x)),
                    static_cast<int>(std::lround(settings_.position->y)));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // Connected after the input ordering of the view, so a press held back there counts only once the page
  // gets it.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  WindowEvent e;
  e.kind = WindowEvent::Kind::CloseRequested;
  if (self->settings_.on_event) self->settings_.on_event(e);
  return e.prevent_close ? TRUE : FALSE;
}

gboolean GtkWindowImpl::on_button(GtkWidget*, GdkEventButton* e, gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  if (e->button != 1) return FALSE;
  if (e->type == GDK_BUTTON_PRESS)
    self->left_press_ = LeftPress{e->time, static_cast<int>(e->x_root), static_cast<int>(e->y_root)};
  else if (e->type == GDK_BUTTON_RELEASE)
    self->left_press_.reset();
  return FALSE;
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

}  // namespace vy::shell::gtk
