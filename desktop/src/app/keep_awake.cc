/*
 * start_keep_awake moves a power request into a background thread, which holds, renews and
 * releases it there, and shares the stop flag with the worker it returns.
 */
#include "app/keep_awake.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/desktop_log.h"

namespace vy::app {

void keep_awake_loop(KeepAwakeStop& stop, os::PowerRequest& power, std::chrono::milliseconds period) {
  bool reported = false;
  auto hold = [&] {
    auto r = power.hold();
    if (!r && !reported) {
      reported = true;
      log_line("keep-awake: the system may still sleep: " + r.error());
    }
  };
  hold();
  for (;;) {
    if (stop.stop.load()) break;
    hold();
    // The predicate is tested under the lock before sleeping, so a stop requested since the load
    // above is not missed.
    std::unique_lock lock(stop.mu);
    stop.wake.wait_for(lock, period, [&] { return stop.stop.load(); });
  }
  power.release();
}

KeepAwakeWorker start_keep_awake(std::unique_ptr<os::PowerRequest> power, std::chrono::milliseconds period) {
  auto stop = std::make_shared<KeepAwakeStop>();
  try {
    std::thread t([stop, power = std::move(power), period] { keep_awake_loop(*stop, *power, period); });
    return KeepAwakeWorker{stop, std::move(t)};
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
    std::fflush(stderr);
    // _Exit runs no destructors and flushes no streams, hence the explicit flush before it.
    std::_Exit(101);
  }
}

KeepAwakeWorker start_keep_awake() { return start_keep_awake(os::make_power_request("VeyraAI助手"), kKeepAwakePeriod); }

}  // namespace vy::app
