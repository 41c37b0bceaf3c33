#include "os/capabilities.h"

namespace vy::os {

// The node runs as a per-user scheduled task, driven through schtasks.exe.
bool has_task_scheduler() { return true; }

}  // namespace vy::os
