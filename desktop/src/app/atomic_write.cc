#include "app/atomic_write.h"

#include <atomic>
#include <chrono>
#include <string>

#include "os/file_write.h"

namespace vy::app {
namespace {

// Unique among this process's writers (the counter) and, in practice, among processes (the clock), without
// reaching for a process id.
std::filesystem::path temp_path_beside(const std::filesystem::path& path) {
  static std::atomic<uint64_t> counter{0};
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path temp = path;
  temp += "." + std::to_string(ticks) + "-" + std::to_string(counter++) + ".tmp";
  return temp;
}

// Paths in messages as UTF-8, which path::string() does not promise on every platform.
std::string display(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path folder = path.parent_path();
  // A failure to create the folders shows up as a failure to create the temporary file.
  (void)os::create_private_dirs(folder);

  // The data reaches the disk before the rename makes it the file: a power cut then leaves either the
  // old file or the new one, never an empty one.
  std::filesystem::path temp = temp_path_beside(path);
  if (auto written = os::write_new_file_synced(temp, text); !written) return written;
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err("cannot replace " + display(path) + ": " + ec.message());
  }
  // And the rename itself reaches the disk with the folder. The file is already in place whatever
  // happens here, so a failure to sync is not the caller's error.
  (void)os::sync_folder(folder);
  return {};
}

}  // namespace vy::app
