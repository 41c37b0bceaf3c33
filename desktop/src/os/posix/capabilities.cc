#include "os/capabilities.h"

namespace vy::os {

// No per-user task scheduler here: the node runs as this program's child.
bool has_task_scheduler() { return false; }

// The window system's clipboard, asked through the shell.
bool reads_clipboard_files_through_powershell() { return false; }

// The system's CA bundle is the one the TLS library reads.
bool tls_uses_system_certificate_store() { return false; }

}  // namespace vy::os
