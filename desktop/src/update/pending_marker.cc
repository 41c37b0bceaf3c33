#include "update/pending_marker.h"

namespace vy::update {

std::optional<PendingUpdateMarker> check_pending_update(const std::string&) { return std::nullopt; }

}  // namespace vy::update
