#include "app/atomic_write.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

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
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // A failure to create the folders shows up as a failure to open the temporary file.

  std::filesystem::path temp = temp_path_beside(path);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return err("cannot create " + display(temp));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return err("cannot write " + display(temp));
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err("cannot replace " + display(path) + ": " + ec.message());
  }
  return {};
}

}  // namespace vy::app
