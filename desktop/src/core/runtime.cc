#include "core/runtime.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

namespace vy {
namespace {

class ThreadRuntime final : public Runtime {
 public:
  explicit ThreadRuntime(unsigned threads)
      : tasks_(threads), blocking_(std::max(2u, threads)), timer_guard_(timers_.get_executor()),
        timer_thread_([this] { timers_.run(); }) {}

  ~ThreadRuntime() override {
    timer_guard_.reset();
    timers_.stop();
    if (timer_thread_.joinable()) timer_thread_.join();
    tasks_.stop();
    blocking_.stop();
    tasks_.join();
    blocking_.join();
  }

  void spawn(Task task) override { asio::post(tasks_, std::move(task)); }
  void spawn_blocking(Task task) override { asio::post(blocking_, std::move(task)); }

  void after(std::chrono::milliseconds delay, Task task) override {
    auto timer = std::make_shared<asio::steady_timer>(timers_, delay);
    timer->async_wait([this, timer, task = std::move(task)](const std::error_code& ec) mutable {
      if (!ec) spawn(std::move(task));
    });
  }

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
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
