#include "os/capabilities.h"

namespace vy::os {

// No per-user task scheduler here: the node runs as this program's child.
bool has_task_scheduler() { return false; }

}  // namespace vy::os
