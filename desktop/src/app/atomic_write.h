// Whole-file replacement that readers can never see half done.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vy::app {

// Creates the missing folders above `path` (private to the user), writes `text` to a new temporary file
// beside it (readable by the user alone), syncs it to the disk and renames it over `path`, then syncs the
// folder. On any error the temporary file is removed and `path` keeps its old content. Two writers at once
// each replace the file whole; the last rename wins. Thread-safe.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace vy::app
