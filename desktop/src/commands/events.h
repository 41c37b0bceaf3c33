// The event the command table sends to the pages. The bubble, the updater and the tray send theirs
// ("vy://bubble-drag-end", "vy://update-progress", "vy://check-update") from their own modules.
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vy::commands {

inline constexpr std::string_view kOpenTargetEvent = "vy://open-target";          // to "main" only

// The page's open target goes on unchanged: what it names is the pages' business.
inline void emit_open_target(shell::App& app, const shell::Json& target) {
  app.emit_to("main", std::string(kOpenTargetEvent), target);
}

}  // namespace vy::commands
