#include "app/keep_awake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

using namespace std::chrono_literals;

// Records the requests in order and lets the test wait for a number of holds.
struct Recorder {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::string> calls;
  void add(const char* call) {
    {
      std::lock_guard lock(mu);
      calls.push_back(call);
    }
    changed.notify_all();
  }
  void wait_for_holds(size_t n) {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return calls.size() >= n; });
  }
};

class FakePower final : public os::PowerRequest {
 public:
  explicit FakePower(std::shared_ptr<Recorder> r) : rec_(std::move(r)) {}
  Result<void> hold() override {
    rec_->add("hold");
    return {};
  }
  void release() override { rec_->add("release"); }

 private:
  std::shared_ptr<Recorder> rec_;
};

TEST(KeepAwake, RenewsTheRequestUntilStoppedThenReleasesIt) {
  auto rec = std::make_shared<Recorder>();
  auto worker = start_keep_awake(std::make_unique<FakePower>(rec), 1ms);
  rec->wait_for_holds(6);
  worker.stop_and_join();
  ASSERT_GE(rec->calls.size(), 7u);
  EXPECT_EQ(rec->calls.back(), "release");
  for (size_t i = 0; i + 1 < rec->calls.size(); ++i) EXPECT_EQ(rec->calls[i], "hold") << i;
}

// The worker sleeps a whole period between renewals; a stop must not wait for the period to run out.
// With an hour-long period this test only ends when the stop cuts the sleep short.
TEST(KeepAwake, AStopEndsTheSleepAtOnce) {
  auto rec = std::make_shared<Recorder>();
  auto worker = start_keep_awake(std::make_unique<FakePower>(rec), std::chrono::hours(1));
  rec->wait_for_holds(2);  // the first pass asks twice, then sleeps
  worker.stop_and_join();
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"hold", "hold", "release"}));
}

TEST(KeepAwake, AStopBeforeTheFirstPassStillReleases) {
  auto rec = std::make_shared<Recorder>();
  KeepAwakeStop stop;
  stop.request();
  FakePower power(rec);
  keep_awake_loop(stop, power, std::chrono::hours(1));
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"hold", "release"}));
}

}  // namespace
}  // namespace vy::app
