#include "os/terminal_text.h"

namespace vy::os {

// The page console is written to standard error by the Linux web engine only.
Result<void> escape_standard_error() { return err("standard error cannot be filtered on this platform"); }

}  // namespace vy::os
