// Copying a folder tree over another, for the runtime copy of the delivered node and the migration of
// the legacy data folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/result.h"

namespace vy::node {

struct CopyRetry {
  // Pauses before the second, third, ... attempt of a file copy that failed because the file is in use.
  std::vector<std::chrono::milliseconds> pauses;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Copies every entry of `source` into `target` (created with its parents), replacing files of the same
// name and leaving the target's other entries alone. Links are never followed: a link is copied as a
// link, so a link cycle cannot recurse forever and nothing outside the tree is copied. A `target` that is
// `source` or lies inside it is refused, as copying would then overwrite or feed on itself. The first
// error ends the copy and is returned as the system's text.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target,
                                const CopyRetry& retry);

// Whether a failed file copy may succeed later: the file is in use by a running program.
bool is_transient_copy_error(const std::error_code& ec);

}  // namespace vy::node
