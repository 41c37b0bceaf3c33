/*
 * Runs the power request against a fake logind on a private test bus, so no real inhibitor is
 * taken. The fake serves D-Bus calls on its own thread and records the arguments of each Inhibit
 * call, together with the read end of a pipe whose write end it hands out as the lock. When the
 * caller closes that write end, the read end reports end of file, which is how the tests see a
 * release. The recorded data is shared between threads under mu_.
 */
#include "os/power.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vy::os {
namespace {

// A stand-in for logind on a private bus: Manager.Inhibit answers one end of a pipe and keeps the other,
// so the test sees when the caller closes its lock.
class FakeLogind {
 public:
  FakeLogind() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    thread_ = std::thread([this] { serve(); });
    // Waits until the server thread has registered its object and asked for the bus name;
    // otherwise hold could call before anything answers to it.
    std::unique_lock lock(mu_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeLogind() {
    // The server thread owns ctx_, so the quit is queued and runs there, inside the loop that it
    // stops.
    g_main_context_invoke(
        ctx_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // Joining comes before the loop, the context and the pipe ends are freed, since the thread
    // uses them until it returns. After it, kept_ can be read without the mutex.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
    for (int fd : kept_) ::close(fd);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  const std::string& address() const { return address_; }
  std::vector<std::vector<std::string>> calls() {
    // Returns a copy, so the test can look at it while the server thread records further calls.
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Whether the caller's end of the n-th lock has been closed (waits up to five seconds for it).
  bool lock_closed(size_t n) {
    // The descriptor is copied out under the mutex and the wait happens outside it, so on_call is
    // not held up for as long as five seconds.
    int fd;
    {
      std::lock_guard lock(mu_);
      fd = kept_.at(n);
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char c;
    // Nothing is ever written to the pipe, so a wake-up means that the last copy of the write end
    // is gone, and read then returns 0. A timeout has already returned false above.
    return ::read(fd, &c, 1) == 0;
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";

  void serve() {
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered, so this must come before the registration. Without it on_call would wait on the
    // global default context, which no loop runs here.
    g_main_context_push_thread_default(ctx_);
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeLogind::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(conn, "/org/freedesktop/login1", info->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    // The name is requested after the object is registered, so whoever can reach the name also
    // finds the object.
    GVariant* owned = g_dbus_connection_call_sync(
        conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    {
      std::lock_guard lock(mu_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    // Calls that arrive between the ready signal and this line wait in ctx_ and are handled once
    // the loop starts.
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(ctx_);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      GDBusMethodInvocation* inv, gpointer p) {
    auto* self = static_cast<FakeLogind*>(p);
    const gchar *what, *who, *why, *mode;
    // "&s" borrows the strings from `params`; they are copied into std::string when the call is
    // recorded below.
    g_variant_get(params, "(&s&s&s&s)", &what, &who, &why, &mode);
    int ends[2];
    if (::pipe(ends) != 0) return g_dbus_method_invocation_return_dbus_error(inv, "x.Fail", "pipe");
    {
      std::lock_guard lock(self->mu_);
      // Both lists grow under one lock, so index n names the same request in calls_ and kept_.
      self->calls_.push_back({what, who, why, mode});
      self->kept_.push_back(ends[0]);
    }
    GUnixFDList* list = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the write end
    g_dbus_method_invocation_return_value_with_unix_fd_list(inv, g_variant_new("(h)", 0), list);
    // The list owns the write end, so dropping it closes the fake's own copy. If it stayed open,
    // lock_closed would never see end of file.
    g_object_unref(list);
  }

  GTestDBus* bus_;
  std::string address_;
  GMainContext* ctx_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  std::vector<std::vector<std::string>> calls_;
  std::vector<int> kept_;
};

TEST(PowerRequest, HoldsOneLogindInhibitorUntilReleased) {
  FakeLogind logind;
  auto power = make_power_request("VeyraAI助手", logind.address());
  ASSERT_TRUE(power->hold().ok());
  ASSERT_TRUE(power->hold().ok());  // a renewal while held asks for nothing new
  auto calls = logind.calls();
  // Two successful holds but one recorded call: the second returned early because a descriptor was
  // already held.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], "sleep:idle");
  EXPECT_EQ(calls[0][1], "VeyraAI助手");
  EXPECT_EQ(calls[0][3], "block");

  power->release();
  EXPECT_TRUE(logind.lock_closed(0));
  power->release();  // nothing held: nothing happens

  ASSERT_TRUE(power->hold().ok());  // a new request after a release takes a new lock
  EXPECT_EQ(logind.calls().size(), 2u);
  power.reset();  // dropping the request withdraws it too
  EXPECT_TRUE(logind.lock_closed(1));
}

// The address is not empty, so hold skips the system bus lookup and fails while connecting. The
// release afterwards must be harmless with nothing held.
TEST(PowerRequest, WithoutABusHoldFailsAndHoldsNothing) {
  auto power = make_power_request("VeyraAI助手", "unix:path=/nonexistent/vy-no-bus");
  auto r = power->hold();
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("no system bus"), std::string::npos) << r.error();
  power->release();
}

}  // namespace
}  // namespace vy::os
