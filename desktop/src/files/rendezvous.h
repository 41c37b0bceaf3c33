// A one-answer channel between a worker that waits and a callback that the main thread calls later
// (dialogs, the clipboard). The callback may be copied freely; only its first call counts. When every copy
// is destroyed without a call (the shell dropped it), the channel closes and the worker wakes with nothing
// instead of waiting forever.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vy::files {

template <class T>
class Rendezvous {
 public:
  Rendezvous() : shared_(std::make_shared<Shared>()) {}

  // The callback for the other side; call once, before `wait`.
  std::function<void(T)> sender() {
    auto end = std::make_shared<SendingEnd>(shared_);
    return [end](T value) { end->send(std::move(value)); };
  }

  // Blocks until the answer arrives or the callback is gone without one.
  std::optional<T> wait() {
    std::unique_lock lock(shared_->mu);
    shared_->cv.wait(lock, [&] { return shared_->settled; });
    return std::move(shared_->value);
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool settled = false;
    std::optional<T> value;

    void settle(std::optional<T> v) {
      {
        std::lock_guard lock(mu);
        if (settled) return;
        settled = true;
        value = std::move(v);
      }
      cv.notify_all();
    }
  };

  // Held by every copy of the callback; closes the channel when the last copy goes.
  struct SendingEnd {
    explicit SendingEnd(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    ~SendingEnd() { shared->settle(std::nullopt); }
    void send(T v) { shared->settle(std::move(v)); }
    std::shared_ptr<Shared> shared;
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace vy::files
