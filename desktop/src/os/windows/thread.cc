#include "os/thread.h"

#include <process.h>

#include "os/windows/wide.h"

namespace vy::os {

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> fn) {
  if (stack_bytes == 0 || stack_bytes > 0xFFFFFFFFu) return err("invalid stack size");
  // The size is reserved, not committed: the thread gets the address space and commits pages as it grows,
  // as the main thread's stack does. _beginthreadex sets up the C run time for the new thread.
  uintptr_t h = ::_beginthreadex(
      nullptr, static_cast<unsigned>(stack_bytes),
      [](void* p) -> unsigned {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      &fn, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) return err("thread creation failed");
  windows::Handle thread(reinterpret_cast<HANDLE>(h));
  ::WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

}  // namespace vy::os
