// What the platform offers that changes how the program goes about a task, asked here rather than by
// compile-time switches across the subsystems.
#pragma once

namespace vy::os {

// Whether the system has the per-user task scheduler the node service runs under (Windows' Task
// Scheduler). Without one the node always runs as this program's child.
bool has_task_scheduler();

// Whether the files copied to the clipboard are read through PowerShell (Windows) rather than asked of
// the window system through the shell.
bool reads_clipboard_files_through_powershell();

// Whether TLS connections should trust the system's own certificate store (Windows) rather than the CA
// bundle the TLS library was built with.
bool tls_uses_system_certificate_store();

}  // namespace vy::os
