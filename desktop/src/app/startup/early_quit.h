// Termination signals from the very start of a launch. The node starts before the toolkit and the app
// exist; a quit signal then must not end the process on the spot (the node child left behind), nor be lost:
// it stops the node's start at once and, as soon as the app exists, quits it through its exit path, as a
// signal during the run does.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "shell/shell.h"

namespace vy::app {

class EarlyQuit {
 public:
  // `stop_start` is called (on the watch's thread) for a signal that comes before the app exists.
  explicit EarlyQuit(std::function<void()> stop_start);
  ~EarlyQuit();
  EarlyQuit(const EarlyQuit&) = delete;
  EarlyQuit& operator=(const EarlyQuit&) = delete;

  // The app exists (its setup hook has run, on the main thread): a signal that came before quits it now.
  void app_ready(shell::App& app);

 private:
  void on_signal();
  struct Watch;
  std::function<void()> stop_start_;
  std::mutex mu_;
  shell::App* app_ = nullptr;
  bool signalled_ = false;
  std::unique_ptr<Watch> watch_;
};

}  // namespace vy::app
