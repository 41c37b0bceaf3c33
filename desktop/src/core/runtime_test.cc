#include "core/runtime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace vy {
namespace {

using namespace std::chrono_literals;

// Counts what happened and lets a test wait for a count without guessing a time.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  int finished = 0;
  bool open = false;

  void enter_and_wait() {
    std::unique_lock lock(mu);
    ++started;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    ++finished;
    cv.notify_all();
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  bool wait_started(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] { return started >= n; });
  }
  bool wait_finished(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] { return finished >= n; });
  }
};

TEST(Runtime, BlockingBodiesInFlightNeverHoldBackAnother) {
  auto rt = make_thread_runtime(2);
  Gate gate;
  // Far more bodies that never return on their own than any fixed pool of this machine would hold.
  const int stuck = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) * 3 + 5;
  for (int i = 0; i < stuck; ++i) rt->spawn_blocking([&] { gate.enter_and_wait(); });
  ASSERT_TRUE(gate.wait_started(stuck));
  std::promise<void> other;
  rt->spawn_blocking([&] { other.set_value(); });
  EXPECT_EQ(other.get_future().wait_for(60s), std::future_status::ready);
  gate.release();
  EXPECT_TRUE(gate.wait_finished(stuck));
}

TEST(Runtime, StopWakesWaitersAndLaterTasksDoNotRun) {
  auto rt = make_thread_runtime(2);
  std::promise<bool> woke;
  std::promise<void> waiting;
  rt->spawn_blocking([&] {
    waiting.set_value();
    woke.set_value(wait_unless_stopped(rt->stop_token(), std::chrono::hours(1)));
  });
  waiting.get_future().wait();
  rt->request_stop();
  auto answer = woke.get_future();
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(answer.get());
  EXPECT_TRUE(rt->stop_requested());

  bool ran = false;
  rt->spawn_blocking([&] { ran = true; });
  rt->spawn([&] { ran = true; });
  rt.reset();  // joins the short-task pool: anything queued would have run by now
  EXPECT_FALSE(ran);
}

TEST(Runtime, WaitUnlessStoppedSleepsOutItsPeriodWithoutAStop) {
  std::stop_source never;
  EXPECT_TRUE(wait_unless_stopped(never.get_token(), 1ms));
}

TEST(Runtime, GoingAwayDoesNotJoinABodyThatCannotFinish) {
  auto gate = std::make_shared<Gate>();
  {
    auto rt = make_thread_runtime(2);
    rt->spawn_blocking([gate] { gate->enter_and_wait(); });
    ASSERT_TRUE(gate->wait_started(1));
  }  // a join here would never return
  gate->release();
  EXPECT_TRUE(gate->wait_finished(1));
}

}  // namespace
}  // namespace vy
