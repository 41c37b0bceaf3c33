// The pending-update marker: written before an install, checked at the next start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vy::update {

struct PendingUpdateMarker {
  std::string version;
  std::string exe;
  std::int64_t at = 0;  // milliseconds since the Unix epoch
};

// Answers the marker when the last installed update did not take effect in `running_version`.
std::optional<PendingUpdateMarker> check_pending_update(const std::string& running_version);

}  // namespace vy::update
