// The async run time: detached tasks, a blocking pool for file work, and timers. Command bodies, the
// update download and the bubble's timed tasks run here; nothing here touches the UI toolkit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vy {

class Runtime {
 public:
  using Task = std::function<void()>;
  virtual ~Runtime() = default;
  // Runs `task` on a worker thread; the caller does not wait.
  virtual void spawn(Task task) = 0;
  // Runs `task` on the pool meant for blocking file and process work.
  virtual void spawn_blocking(Task task) = 0;
  // Runs `task` on a worker thread once `delay` has passed.
  virtual void after(std::chrono::milliseconds delay, Task task) = 0;
};

// A thread pool of `threads` workers (0: one per core, at least two) plus a blocking pool.
std::unique_ptr<Runtime> make_thread_runtime(unsigned threads = 0);

}  // namespace vy
