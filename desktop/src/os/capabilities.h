// What the platform offers that changes how the program goes about a task, asked here rather than by
// compile-time switches across the subsystems.
#pragma once

namespace vy::os {

// Whether the system has the per-user task scheduler the node service runs under (Windows' Task
// Scheduler). Without one the node always runs as this program's child.
bool has_task_scheduler();

}  // namespace vy::os
