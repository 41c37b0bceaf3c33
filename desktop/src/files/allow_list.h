// The files a paste scan accepted, and when: the web app may read a local file only while it is listed
// here. Lives in memory only, for the whole process.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vy::files {

using MonotonicTime = std::chrono::steady_clock::time_point;
// The monotonic clock, injectable for tests.
using Now = std::function<MonotonicTime()>;
inline MonotonicTime steady_now() { return std::chrono::steady_clock::now(); }

class PasteAllowList {
 public:
  // Removes every entry when there are more than `limit`.
  void clear_if_more_than(std::size_t limit);
  // Lists `path` as recorded at `at`, replacing an earlier time.
  void record(const std::filesystem::path& path, MonotonicTime at);
  std::optional<MonotonicTime> recorded_at(const std::filesystem::path& path) const;
  void remove(const std::filesystem::path& path);
  std::size_t size() const;

  // Paths are equal when their parts are: "a//b", "a/./b" and "a/b/" name the same entry as "a/b"
  // (".." is kept, so it never folds two different places together).
  static std::filesystem::path::string_type key(const std::filesystem::path& path);

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::filesystem::path::string_type, MonotonicTime> entries_;
};

// The one list of the process.
PasteAllowList& paste_allow_list();

}  // namespace vy::files
