// The local paths this program itself gave the page: the clipboard's files when the page asked for them,
// the files of a drag that the user dropped on a window, the folder picked in a dialog. A paste scan walks
// only these and what lies below them. The page names the paths it wants scanned, and without this list a
// page that had lost its integrity could have any file the user can read listed and then read.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/allow_list.h"

namespace vy::files {

class OfferedPaths {
 public:
  // Records `paths` as given to the page at `at` (one given again gets the new time); first forgets the
  // ones older than the paste bridge's validity. Empty texts and texts holding a NUL are no paths.
  void offer(const std::vector<std::string>& paths, MonotonicTime at);
  // The offered path, given at most the validity before `at`, that `path` is or lies below, comparing
  // parts ("a//b/./c" lies below "a/b"). A path with a ".." part lies below nothing: it could climb out.
  std::optional<std::filesystem::path> root_of(const std::filesystem::path& path, MonotonicTime at) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::filesystem::path::string_type, MonotonicTime> given_;
};

// The one list of the process.
OfferedPaths& offered_paths();

}  // namespace vy::files
