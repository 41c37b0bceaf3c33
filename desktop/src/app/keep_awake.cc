#include "app/keep_awake.h"

namespace vy::app {

KeepAwakeWorker start_keep_awake() {
  auto stop = std::make_shared<KeepAwakeStop>();
  std::thread t([stop] {
    std::unique_lock lock(stop->mu);
    stop->wake.wait(lock, [&] { return stop->stop.load(); });
  });
  return KeepAwakeWorker{stop, std::move(t)};
}

}  // namespace vy::app
