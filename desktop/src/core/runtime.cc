#include "core/runtime.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vy {

bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds period) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // Only the stop ends the wait early: the predicate is the stop itself.
  cv.wait_for(lock, stop, period, [] { return false; });
  return !stop.stop_requested();
}

namespace {

using Task = Runtime::Task;

// Threads for blocking work, made when every existing one is busy and ended after a while idle. The state
// is shared with the threads, which are detached: the pool may go while a body that cannot finish (a
// dialog the toolkit will never answer) still holds its thread, and the process is not kept by it.
class BlockingThreads {
 public:
  ~BlockingThreads() { close(std::chrono::milliseconds(1500)); }

  void post(Task task) {
    std::unique_lock lock(s_->mu);
    if (s_->closed) return;
    s_->queue.push_back(std::move(task));
    if (s_->idle >= s_->queue.size()) {
      s_->work.notify_one();
      return;
    }
    try {
      std::thread([s = s_] { work(s); }).detach();
      ++s_->threads;
    } catch (const std::system_error&) {
      // No thread to be had now: the task waits for one of the threads that exist. With none at all it
      // runs here, so it is never lost.
      if (s_->threads == 0) {
        Task t = std::move(s_->queue.back());
        s_->queue.pop_back();
        lock.unlock();
        t();
      }
    }
  }

  // Drops the tasks not yet started and waits at most `grace` for the running ones.
  void close(std::chrono::milliseconds grace) {
    std::deque<Task> dropped;
    std::unique_lock lock(s_->mu);
    if (s_->closed) return;
    s_->closed = true;
    dropped.swap(s_->queue);
    s_->work.notify_all();
    s_->done.wait_for(lock, grace, [&] { return s_->threads == 0; });
    lock.unlock();
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable work, done;
    std::deque<Task> queue;
    std::size_t idle = 0;
    std::size_t threads = 0;
    bool closed = false;
  };
  static constexpr auto kIdleLife = std::chrono::seconds(10);

  static void work(std::shared_ptr<Shared> s) {
    std::unique_lock lock(s->mu);
    for (;;) {
      ++s->idle;
      bool ready = s->work.wait_for(lock, kIdleLife, [&] { return s->closed || !s->queue.empty(); });
      --s->idle;
      if (!ready || s->closed) break;
      Task task = std::move(s->queue.front());
      s->queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // its captures go before the count says this thread is free
      lock.lock();
    }
    --s->threads;
    s->done.notify_all();
  }

  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

class ThreadRuntime final : public Runtime {
 public:
  explicit ThreadRuntime(unsigned threads)
      : tasks_(threads), timer_guard_(timers_.get_executor()), timer_thread_([this] { timers_.run(); }) {}

  ~ThreadRuntime() override {
    request_stop();
    timer_guard_.reset();
    timers_.stop();
    if (timer_thread_.joinable()) timer_thread_.join();
    blocking_.close(std::chrono::milliseconds(1500));
    tasks_.stop();
    tasks_.join();
  }

  void spawn(Task task) override {
    if (stop_requested()) return;
    asio::post(tasks_, std::move(task));
  }
  void spawn_blocking(Task task) override {
    if (stop_requested()) return;
    blocking_.post(std::move(task));
  }

  void after(std::chrono::milliseconds delay, Task task) override {
    auto timer = std::make_shared<asio::steady_timer>(timers_, delay);
    timer->async_wait([this, timer, task = std::move(task)](const std::error_code& ec) mutable {
      if (!ec) spawn(std::move(task));
    });
  }

 private:
  asio::thread_pool tasks_;
  BlockingThreads blocking_;
  asio::io_context timers_;
  asio::executor_work_guard<asio::io_context::executor_type> timer_guard_;
  std::thread timer_thread_;
};

}  // namespace

std::unique_ptr<Runtime> make_thread_runtime(unsigned threads) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  return std::make_unique<ThreadRuntime>(threads);
}

}  // namespace vy
