#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

// The icon must be a PNG the toolkit can decode; the tray host itself only reports nothing when it can't.
Result<void> check_png(const std::vector<std::uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* e = nullptr;
  bool wrote = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &e);
  bool closed = gdk_pixbuf_loader_close(loader, wrote ? &e : nullptr);  // a loader is always closed
  bool ok = wrote && closed;
  std::string why = e ? e->message : "";
  if (e) g_error_free(e);
  g_object_unref(loader);
  if (!ok || png.empty()) return err("the tray icon is not a PNG image" + (why.empty() ? "" : ": " + why));
  return {};
}

// The tray host reads the icon from a file. Per process, so that two programs never share one, written
// beside and renamed so that the host never reads half a file.
Result<std::filesystem::path> write_icon_file(const std::vector<std::uint8_t>& png) {
  auto dir = runtime_dir();
  if (!dir) return err("no runtime folder for the tray icon");
  auto path = *dir / ("vyagent-tray-" + std::to_string(::getpid()) + ".png");
  auto temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) return err("cannot write the tray icon to " + temp.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return err("cannot write the tray icon to " + path.string());
  }
  return path;
}

class GtkTray final : public Tray {
 public:
  explicit GtkTray(TraySettings settings) : settings_(std::move(settings)) {}
  ~GtkTray() override {
    if (indicator_) g_object_unref(indicator_);
    if (menu_) g_object_unref(menu_);
    std::error_code ec;
    if (!icon_file_.empty()) std::filesystem::remove(icon_file_, ec);
  }

  Result<void> build() {
    if (auto png = check_png(settings_.icon_png); !png) return png;
    auto icon = write_icon_file(settings_.icon_png);
    if (!icon) return err(icon.error());
    icon_file_ = *icon;

    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    for (const auto& item : settings_.items) {
      GtkWidget* w = item.check ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                : gtk_menu_item_new_with_label(item.text.c_str());
      if (item.check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.checked);
      gtk_widget_set_sensitive(w, item.enabled);
      g_object_set_data_full(G_OBJECT(w), "vy-item-id", g_strdup(item.id.c_str()), g_free);
      // A check item has flipped its tick by the time "activate" reaches us, as the handler expects.
      g_signal_connect(w, "activate", G_CALLBACK(on_activate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), w);
      items_[item.id] = w;
    }
    gtk_widget_show_all(menu_);

    // An indicator has no click events of its own: a left click, like a right one, opens the menu.
    std::string id = "vyagent-" + settings_.id;
    indicator_ = app_indicator_new(id.c_str(), icon_file_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return err("cannot create the tray icon");
    app_indicator_set_title(indicator_, settings_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return {};
  }

  Result<bool> is_checked(const std::string& id) override {
    auto* w = check_item(id);
    if (!w) return err("no tray check item " + id);
    return static_cast<bool>(gtk_check_menu_item_get_active(w));
  }
  Result<void> set_checked(const std::string& id, bool checked) override {
    auto* w = check_item(id);
    if (!w) return err("no tray check item " + id);
    gtk_check_menu_item_set_active(w, checked);  // "toggled" only, not "activate": no second click
    return {};
  }
  // Asked when it matters (a close of the main window): a tray host may start or stop at any time.
  bool has_host() override { return tray_host_present(); }

 private:
  GtkCheckMenuItem* check_item(const std::string& id) {
    auto it = items_.find(id);
    if (it == items_.end() || !GTK_IS_CHECK_MENU_ITEM(it->second)) return nullptr;
    return GTK_CHECK_MENU_ITEM(it->second);
  }

  static void on_activate(GtkMenuItem* item, gpointer p) {
    auto* self = static_cast<GtkTray*>(p);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vy-item-id"));
    if (id && self->settings_.on_menu) self->settings_.on_menu(id);
  }

  TraySettings settings_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::filesystem::path icon_file_;
};

}  // namespace

bool tray_host_present() {
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, nullptr);
    g_object_unref(bus);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (owned) return true;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

Result<std::unique_ptr<Tray>> make_tray(TraySettings settings) {
  auto tray = std::make_unique<GtkTray>(std::move(settings));
  if (auto r = tray->build(); !r) return err(r.error());
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace vy::shell::gtk
