// The user's desktop preferences, kept as desktop.json in the state folder and read from it once: after
// that the copy in memory answers, and every save replaces the file and the copy together. The record is a
// plain value: each caller gets its own copy; a caller that changes one preference goes through
// update_desktop_prefs so that two changes at the same moment cannot undo each other.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "os/env.h"

namespace vy::app {

struct DesktopPrefs {
  // The folder the user chose; nothing or "" means the default workspace.
  std::optional<std::string> workspace;
  bool keep_awake = false;
  bool bubble_visible = true;
  // Saved top-left corner of the bubble, logical pixels.
  std::optional<int32_t> bubble_x, bubble_y;

  bool operator==(const DesktopPrefs&) const = default;
};

// Strict reading of desktop.json: exactly one JSON object; `keep_awake` required; a key given twice, a
// wrong type, a bubble coordinate that is not an integer literal within 32 bits, or anything but white
// space after the object makes the whole text invalid. Unknown keys are skipped with their values.
Result<DesktopPrefs> parse_desktop_prefs(std::string_view text);

// Compact JSON, keys in the order workspace, keep_awake, bubble_visible, bubble_x, bubble_y, absent values
// as null, no line break at the end.
std::string format_desktop_prefs(const DesktopPrefs& prefs);

// The preferences in state_dir(env)/desktop.json, or the defaults when the file is missing, unreadable or
// invalid (never partly). The file is read the first time only (again when the state folder changes). It
// must be a regular file of reasonable size: a link is not followed and a FIFO or device is not waited
// on. A file that is there but unusable is renamed to desktop.json.broken-<seconds since the epoch> and
// logged, so that the next save does not destroy it. Never fails; thread-safe.
DesktopPrefs load_desktop_prefs(const os::Env& env = os::system_env());

// Replaces desktop.json with `prefs`, creating the folders it needs. The text goes to a temporary file in
// the same folder that is then renamed over desktop.json, so a crash or a full disk never leaves a
// half-written file behind; the text is synced to the disk before the rename. The copy in memory follows a
// successful write only. Every error is dropped: the preferences are then simply not saved.
void save_desktop_prefs(const DesktopPrefs& prefs, const os::Env& env = os::system_env());

// Load, `change`, save, holding the process-wide preferences lock throughout. That lock is the only one
// taken here, so a caller may already hold its own locks (which it must then always take before this
// one). `change` must not call back into the preference functions.
void update_desktop_prefs(const std::function<void(DesktopPrefs&)>& change,
                          const os::Env& env = os::system_env());

}  // namespace vy::app
