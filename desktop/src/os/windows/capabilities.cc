#include "os/capabilities.h"

namespace vy::os {

// The node runs as a per-user scheduled task, driven through schtasks.exe.
bool has_task_scheduler() { return true; }

// The window layer has no clipboard of its own here; PowerShell's forms library reads the file list.
bool reads_clipboard_files_through_powershell() { return true; }

// The TLS library's own bundle is not installed with the program; the system store is what users manage.
bool tls_uses_system_certificate_store() { return true; }

}  // namespace vy::os
