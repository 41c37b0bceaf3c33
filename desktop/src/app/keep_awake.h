// The keep-awake worker: a thread that holds the system's "stay awake" request while it runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "os/power.h"

namespace vy::app {

// The stop flag the worker checks between its sleeps, with a way to cut a sleep short.
struct KeepAwakeStop {
  std::mutex mu;
  std::condition_variable wake;
  std::atomic<bool> stop{false};
  void request() {
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    wake.notify_all();
  }
};

struct KeepAwakeWorker {
  std::shared_ptr<KeepAwakeStop> stop;
  std::thread thread;

  // Sets the stop flag and waits for the thread to end.
  void stop_and_join() {
    if (stop) stop->request();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace vy::app

namespace vy::app {

// How often the worker renews the request.
inline constexpr std::chrono::milliseconds kKeepAwakePeriod{30000};

// Starts the worker: it holds the system's stay-awake request, renews it every 30 seconds and releases
// it when stopped. A thread that cannot be created ends the process ("failed to spawn thread").
KeepAwakeWorker start_keep_awake();

// The same with the request and the period given (tests).
KeepAwakeWorker start_keep_awake(std::unique_ptr<os::PowerRequest> power, std::chrono::milliseconds period);

// The worker's body: hold; then, until the stop flag is set, hold again and sleep `period`; then release.
// A stop wakes the sleep at once, so whoever stops the worker (the main thread at exit, for one) waits
// only for the release, never for the rest of a period. Failures of the request change nothing; the
// first one is logged.
void keep_awake_loop(KeepAwakeStop& stop, os::PowerRequest& power, std::chrono::milliseconds period);

}  // namespace vy::app
