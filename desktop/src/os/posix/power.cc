/*
 * Keeps the machine from sleeping or going idle by holding an inhibitor lock from logind. hold
 * connects to the bus, calls Inhibit and stores the descriptor that comes back; release closes it,
 * which ends the lock. That descriptor is the whole state: -1 means nothing is held, and the
 * destructor goes through release as well.
 */
#include "os/power.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace vy::os {
namespace {

constexpr int kCallTimeoutMs = 10000;

// Consumes the error: the text is copied before the GError is freed, so callers must not use `e`
// afterwards. A null error gives the fallback.
std::string take_message(GError* e, const char* fallback) {
  std::string text = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return text;
}

class LogindPowerRequest final : public PowerRequest {
 public:
  LogindPowerRequest(std::string who, std::string bus_address)
      : who_(std::move(who)), bus_address_(std::move(bus_address)) {}
  ~LogindPowerRequest() override { release(); }

  Result<void> hold() override {
    // logind keeps the lock until its descriptor is closed, so a held lock needs no renewal.
    if (fd_ >= 0) return {};
    GError* e = nullptr;
    // An empty address means the system bus; a test passes the address of its own.
    std::string address = bus_address_;
    if (address.empty()) {
      gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &e);
      if (!system) return err("no system bus: " + take_message(e, "unknown address"));
      address = system;
      g_free(system);
    }
    // A private connection: the shared system-bus connection of GIO would end the process should the bus
    // ever go away.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!bus) return err("no system bus: " + take_message(e, "cannot connect"));

    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", who_.c_str(), "keep-awake is on", "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &e);
    // The lock hangs on the descriptor and not on this connection, so the bus can be closed at
    // once, whether or not the call succeeded. Its own errors are dropped, which leaves `e`
    // describing the Inhibit call.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return err("logind refused the inhibitor: " + take_message(e, "no answer"));

    // The reply carries a position in the descriptor list, not a usable descriptor number.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    int fd = fds ? g_unix_fd_list_get(fds, index, &e) : -1;  // a duplicate that we own
    if (fds) g_object_unref(fds);
    if (fd < 0) return err("logind sent no inhibitor descriptor: " + take_message(e, "missing"));
    fd_ = fd;
    return {};
  }

  void release() override {
    if (fd_ < 0) return;
    ::close(fd_);
    // Makes a second release do nothing and lets a later hold ask for a new lock; a stale number
    // could by then belong to another open file.
    fd_ = -1;
  }

 private:
  std::string who_;
  std::string bus_address_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<PowerRequest> make_power_request(std::string who, std::string bus_address) {
  return std::make_unique<LogindPowerRequest>(std::move(who), std::move(bus_address));
}

}  // namespace vy::os
