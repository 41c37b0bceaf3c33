// A clock that stands still until a test moves it. Test code only.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "bubble/bubble_clock.h"

namespace vy::bubble::test_support {

class FakeClock final : public BubbleClock {
 public:
  Instant now() const override {
    std::lock_guard lock(mu_);
    return now_;
  }
  void after(milliseconds delay, Task task) override {
    std::lock_guard lock(mu_);
    timers_.emplace(std::make_pair(now_ + delay, next_id_++), std::move(task));
  }

  // Moves time forward by `d`, running every timer that falls due on the way, in order of due time (then
  // of scheduling); "now" is each timer's due time while it runs.
  void advance(milliseconds d) {
    Instant end;
    {
      std::lock_guard lock(mu_);
      end = now_ + d;
    }
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mu_);
        auto it = timers_.begin();
        if (it == timers_.end() || it->first.first > end) {
          now_ = end;
          return;
        }
        now_ = it->first.first;
        task = std::move(it->second);
        timers_.erase(it);
      }
      task();
    }
  }

  std::size_t pending() const {
    std::lock_guard lock(mu_);
    return timers_.size();
  }

 private:
  mutable std::mutex mu_;
  // Far from the epoch, so that no test instant is ever "before the clock began".
  Instant now_ = Instant{} + std::chrono::hours(1000);
  unsigned long long next_id_ = 0;
  std::map<std::pair<Instant, unsigned long long>, Task> timers_;
};

}  // namespace vy::bubble::test_support
