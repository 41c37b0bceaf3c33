// Threads with an explicit stack size, which std::thread cannot ask for.
#pragma once

#include <cstddef>
#include <functional>

#include "core/result.h"

namespace vy::os {

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it. Fails only when the thread
// cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> fn);

}  // namespace vy::os
