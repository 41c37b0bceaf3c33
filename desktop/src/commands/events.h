// The events native code sends to the pages. The name is the whole text the pages listen for. Header-only,
// like records.h, so that the bubble, the updater and the tray can send them without linking the table.
#pragma once

#include <string_view>

#include "commands/records.h"
#include "shell/shell.h"

namespace vy::commands {

inline constexpr std::string_view kOpenTargetEvent = "vy://open-target";          // to "main" only
inline constexpr std::string_view kBubbleDragEndEvent = "vy://bubble-drag-end";   // to every page
inline constexpr std::string_view kUpdateProgressEvent = "vy://update-progress";  // to every page
inline constexpr std::string_view kCheckUpdateEvent = "vy://check-update";        // to every page

// The page's open target goes on unchanged: what it names is the pages' business.
inline void emit_open_target(shell::App& app, const shell::Json& target) {
  app.emit_to("main", std::string(kOpenTargetEvent), target);
}
inline void emit_bubble_drag_end(shell::App& app) { app.emit(std::string(kBubbleDragEndEvent), nullptr); }
inline void emit_check_update(shell::App& app) { app.emit(std::string(kCheckUpdateEvent), nullptr); }
inline void emit_update_progress(shell::App& app, const UpdateProgress& progress) {
  app.emit(std::string(kUpdateProgressEvent), shell::Json(to_json(progress)));
}

}  // namespace vy::commands
