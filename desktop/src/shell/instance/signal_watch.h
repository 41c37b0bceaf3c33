// Termination signals, watched on a main context and thread of their own: the watch works whether or not
// the toolkit's loop runs yet, and a signal that comes while the main thread is busy is seen at once.
#pragma once

#include <glib-unix.h>

#include <csignal>
#include <functional>
#include <thread>
#include <utility>

namespace vy::shell::instance {

// Calls `on_signal` on the watch's own thread for each SIGTERM, SIGINT and SIGHUP while it lives.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      GSource* source = g_unix_signal_source_new(sig);
      g_source_set_callback(
          source,
          [](gpointer self) -> gboolean {
            static_cast<SignalWatch*>(self)->on_signal_();
            return G_SOURCE_CONTINUE;
          },
          this, nullptr);
      g_source_attach(source, context_);
      g_source_unref(source);
    }
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~SignalWatch() {
    // Told from inside its own loop: a quit made before the thread's loop has started running would be
    // lost, and the join would wait for ever.
    GSource* stop = g_idle_source_new();
    g_source_set_callback(
        stop,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(stop, context_);
    g_source_unref(stop);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);  // removes the signal sources with it
  }

 private:
  std::function<void()> on_signal_;
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::thread thread_;
};

}  // namespace vy::shell::instance
