/*
 * Adapts the app's run time to the clock interface by forwarding delayed tasks to it.
 */
#include "bubble/bubble_clock.h"

namespace vy::bubble {
namespace {

class RuntimeClock final : public BubbleClock {
 public:
  explicit RuntimeClock(Runtime& runtime) : runtime_(runtime) {}
  // Steady, so a change of the system time can't shorten or stretch a timeout.
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void after(milliseconds delay, Task task) override { runtime_.after(delay, std::move(task)); }

 private:
  Runtime& runtime_;
};

}  // namespace

std::shared_ptr<BubbleClock> make_runtime_clock(Runtime& runtime) { return std::make_shared<RuntimeClock>(runtime); }

}  // namespace vy::bubble
