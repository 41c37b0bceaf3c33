// The keep-awake worker: a thread that holds the system's "stay awake" request while it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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

// Starts the worker: it holds the system's stay-awake request, renews it every 30 seconds and releases
// it when stopped.
KeepAwakeWorker start_keep_awake();

}  // namespace vy::app
