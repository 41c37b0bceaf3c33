/*
 * Decided at compile time: true in a Windows build, otherwise false.
 */
#include "os/capabilities.h"

namespace vy::os {

bool has_task_scheduler() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

}  // namespace vy::os
