/*
 * Runs a callable to completion on a new pthread, turning a failed attribute or creation call into
 * an error result.
 */
#include "os/thread.h"

#include <pthread.h>

namespace vy::os {

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return err("pthread_attr_init failed");
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
    pthread_attr_destroy(&attr);
    return err("invalid stack size");
  }
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
      },
      &fn);
  pthread_attr_destroy(&attr);
  if (rc != 0) return err("pthread_create failed");
  // The thread holds only a pointer to the parameter fn, so it must finish before this function
  // returns and destroys it.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vy::os
