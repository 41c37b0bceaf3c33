/*
 * Checks from inside the started thread that it is a different one with at least the requested
 * stack, and that an impossible size is reported as an error.
 */
#include "os/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace vy::os {
namespace {

TEST(ThreadWithStack, RunsOnAThreadWithTheAskedStack) {
  std::size_t seen = 0;
  bool other_thread = false;
  pthread_t caller = pthread_self();
  auto r = run_on_thread_with_stack(8u << 20, [&] {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(seen, 8u << 20);
}

TEST(ThreadWithStack, RefusesAStackTooSmallToExist) {
  // One byte is below the system's minimum stack, so setting the attribute fails and no thread is
  // created.
  auto r = run_on_thread_with_stack(1, [] {});
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace vy::os
