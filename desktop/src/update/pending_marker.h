// The pending-update marker, pending-update.json in the state folder: written right before the installer
// runs, checked at the next start (and by the diagnostics command). A marker whose version is still
// ahead of the running one means the installer ran but an old executable was started again.
//
// File: one JSON object with two-space indentation, keys in the order version, exe, at, no line end after
// the closing brace:
//   {
//     "version": "0.3.26",
//     "exe": "/opt/vyagent/vyagent",
//     "at": 1797185401000
//   }
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "update/running_install.h"

namespace vy::update {

struct PendingUpdateMarker {
  std::string version;    // the release that was being installed
  std::string exe;        // the executable that started the install; "" when unknown
  std::uint64_t at = 0;   // milliseconds since the Unix epoch; 0 for a clock before 1970

  bool operator==(const PendingUpdateMarker&) const = default;
};

// Encoding fails only for text that is not UTF-8.
Result<std::string> format_pending_marker(const PendingUpdateMarker& marker);
// Strict: one object holding the three keys with their exact types (`at` a non-negative integer without
// fraction or exponent); other keys ignored; a key given twice, a missing key, or anything but white space
// after the object makes it unreadable.
Result<PendingUpdateMarker> parse_pending_marker(std::string_view text);

// Writes the marker for `version`, creating the state folder. Failures are only logged ("update marker
// encode failed: {}", "update marker write failed: {}"): the install goes on.
void write_pending_update(const std::string& version);
void write_pending_update(const std::string& version, const RunningInstall& install,
                          std::chrono::system_clock::time_point now);

// Deletes the marker; failures are ignored.
void remove_pending_update();

// Answers the marker when the update did not take effect (the running version parses and is lower than
// the marker's), logging the details and every old installation folder; the file stays. Otherwise deletes
// the marker and logs "update applied: {} -> {}". A missing or unreadable marker: nothing, silently.
std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version);
std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version,
                                                        const RunningInstall& install);

}  // namespace vy::update
