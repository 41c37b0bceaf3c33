/*
 * Holds a quit signal until there is an app to quit: one mutex orders the signal against the app's
 * arrival, and whichever comes second does the quitting.
 */
#include "app/startup/early_quit.h"

#include <utility>

#include "shell/instance/signal_watch.h"

namespace vy::app {

struct EarlyQuit::Watch {
  explicit Watch(EarlyQuit* owner) : signals([owner] { owner->on_signal(); }) {}
  shell::instance::SignalWatch signals;
};

namespace {

void quit(shell::App& app) {
  app.runtime().request_stop();
  // Signals arrive on the watch's thread, so the exit is posted to the main one.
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
