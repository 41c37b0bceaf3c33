#include "app/startup/early_quit.h"

#include <glib-unix.h>

#include <csignal>
#include <thread>
#include <utility>

namespace vy::app {

// The signals are watched on a main context and thread of their own: the toolkit's loop does not run yet.
struct EarlyQuit::Watch {
  explicit Watch(EarlyQuit* owner) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      GSource* source = g_unix_signal_source_new(sig);
      g_source_set_callback(
          source,
          [](gpointer self) -> gboolean {
            static_cast<EarlyQuit*>(self)->on_signal();
            return G_SOURCE_CONTINUE;
          },
          owner, nullptr);
      g_source_attach(source, context);
      g_source_unref(source);
    }
    thread = std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }
  ~Watch() {
    g_main_loop_quit(loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
};

namespace {

void quit(shell::App& app) {
  app.runtime().request_stop();
  app.post_to_main([&app] { app.exit(0); });
}

}  // namespace

EarlyQuit::EarlyQuit(std::function<void()> stop_start)
    : stop_start_(std::move(stop_start)), watch_(std::make_unique<Watch>(this)) {}

EarlyQuit::~EarlyQuit() { watch_.reset(); }

void EarlyQuit::app_ready(shell::App& app) {
  std::lock_guard lock(mu_);
  app_ = &app;
  if (signalled_) quit(app);
}

void EarlyQuit::on_signal() {
  std::lock_guard lock(mu_);
  if (app_) return quit(*app_);
  signalled_ = true;
  if (stop_start_) stop_start_();
}

}  // namespace vy::app
