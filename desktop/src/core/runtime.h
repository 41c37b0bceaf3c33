// The async run time: detached tasks, blocking work, timers, and the program's stop signal. Command
// bodies, the update download and the bubble's timed tasks run here; nothing here touches the UI toolkit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace vy {

class Runtime {
 public:
  using Task = std::function<void()>;
  virtual ~Runtime() = default;
  // Runs `task` on a worker thread; the caller does not wait. For short work: timers and quick bodies.
  virtual void spawn(Task task) = 0;
  // Runs `task` on a thread of its own as far as the run time is concerned: work that may block for long
  // (a dialog, a download, a wait for the node) never delays other blocking work. Idle threads are reused.
  virtual void spawn_blocking(Task task) = 0;
  // Runs `task` on a worker thread once `delay` has passed.
  virtual void after(std::chrono::milliseconds delay, Task task) = 0;

  // Set once when the program quits. Long bodies observe it (`wait_unless_stopped`, `stop_requested()`,
  // or a `std::stop_callback` that aborts a transfer) and end early; tasks queued after it do not run.
  std::stop_token stop_token() const { return stop_.get_token(); }
  bool stop_requested() const { return stop_.stop_requested(); }
  // Quitting: wakes every waiter and fires every stop callback. Idempotent.
  void request_stop() { stop_.request_stop(); }

 private:
  std::stop_source stop_;
};

// Sleeps for `period` unless `stop` is requested first; answers false when it was (the caller gives up).
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds period);

// A thread pool of `threads` workers for `spawn` (0: one per core, at least two) plus blocking threads
// created on demand, without a fixed cap. Destroying it requests stop, waits a short grace for running
// blocking tasks and then leaves any that cannot finish detached: a stuck body never holds the process.
std::unique_ptr<Runtime> make_thread_runtime(unsigned threads = 0);

}  // namespace vy
