// Time for the bubble's timed tasks: what "now" is and how a task runs later. The real clock is the
// steady clock and the app's async run time; tests use FakeClock (fake_clock_for_tests.h), which moves
// only when told, so drags and debounced saves run instantly and exactly.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/runtime.h"

namespace vy::bubble {

using Instant = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

class BubbleClock {
 public:
  using Task = std::function<void()>;
  virtual ~BubbleClock() = default;
  // Thread-safe.
  virtual Instant now() const = 0;
  // Runs `task` on a worker of the async run time once `delay` has passed. Thread-safe.
  virtual void after(milliseconds delay, Task task) = 0;
};

// The steady clock, with tasks on `runtime` (which must outlive the clock).
std::shared_ptr<BubbleClock> make_runtime_clock(Runtime& runtime);

// Whole milliseconds from `since` to `now` (fractions dropped), the unit every bubble timeout counts in.
inline long long whole_ms_between(Instant since, Instant now) {
  return std::chrono::duration_cast<milliseconds>(now - since).count();
}

}  // namespace vy::bubble
