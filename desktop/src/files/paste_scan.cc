#include <algorithm>
#include <system_error>

#include "files/paste_bridge.h"
#include "files/path_text.h"
#include "os/platform.h"

namespace vy::files {
namespace fs = std::filesystem;

namespace {

class Walk {
 public:
  Walk(PasteAllowList& list, const Now& now, ScanResult& result) : list_(list), now_(now), r_(result) {}

  void item(const fs::path& abs, const std::string& rel) {
    std::error_code ec;
    // The item itself, never what a link points at: a link must not pull files from elsewhere into the
    // paste.
    auto status = fs::symlink_status(abs, ec);
    if (ec) return;
    if (fs::is_symlink(status)) return;
    if (fs::is_directory(status)) return folder(abs, rel);
    if (!fs::is_regular_file(status)) return;  // devices, pipes, sockets: nothing to paste
    auto size = fs::file_size(abs, ec);
    if (ec) return;
    if (size > kPasteMaxFileBytes || r_.files.size() >= kPasteMaxFiles) {
      ++r_.skipped;
      return;
    }
    list_.record(abs, now_());
    r_.files.push_back({rel, path_text(abs), size});
  }

 private:
  void folder(const fs::path& abs, const std::string& rel) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A folder that cannot be listed counts as empty; an entry that cannot be read is left out.
    for (fs::directory_iterator it(abs, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    auto files_before = r_.files.size();
    auto skipped_before = r_.skipped;
    for (const auto& entry : entries) {
      auto name = entry.filename();
      if (name.empty()) continue;
      item(entry, rel + "/" + path_text(name));
    }
    if (r_.files.size() == files_before && r_.skipped == skipped_before) r_.dirs.push_back(rel);
  }

  PasteAllowList& list_;
  const Now& now_;
  ScanResult& r_;
};

bool is_separator(char c) { return os::is_path_separator(c); }

// Whether every folder from `root` down to the one that holds `item` is a real folder. The walk never
// follows a link, but a path named below an offered folder would pass through a link inside it on its way
// down, and so out of it.
bool reached_without_links(const fs::path& root, const fs::path& item) {
  fs::path below = fs::path(PasteAllowList::key(item)).lexically_relative(root);
  fs::path at = root;
  std::size_t parts = static_cast<std::size_t>(std::distance(below.begin(), below.end()));
  std::size_t i = 0;
  for (const auto& part : below) {
    if (++i == parts) break;  // the item itself: the walk judges it
    at /= part;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(at, ec)) || ec) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> pasted_item_name(const std::string& path) {
  std::string last;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    std::string part = path.substr(start, i - start);
    if (!part.empty() && part != ".") last = std::move(part);
  }
  if (last.empty() || last == "..") return std::nullopt;
  if (os::is_drive_only(last)) return std::nullopt;
  return last;
}

ScanResult scan_local_paths(const std::vector<std::string>& paths, const OfferedPaths& offered, PasteAllowList& list,
                            const Now& now) {
  list.clear_if_more_than(kAllowListClearAbove);
  ScanResult result;
  Walk walk(list, now, result);
  for (const auto& path : paths) {
    // No file name holds a NUL; the system would read such a path only up to it, naming another file.
    if (path.find('\0') != std::string::npos) continue;
    auto name = pasted_item_name(path);
    if (!name) continue;
    fs::path item = utf8_to_path(path);
    // Only what this program gave the page, like an item that cannot be read: it contributes nothing.
    auto root = offered.root_of(item, now());
    if (!root || !reached_without_links(*root, item)) continue;
    walk.item(item, utf8_lossy(*name));
  }
  auto by_path = [](const ScanEntry& a, const ScanEntry& b) { return a.path < b.path; };
  std::stable_sort(result.files.begin(), result.files.end(), by_path);
  std::stable_sort(result.dirs.begin(), result.dirs.end());
  return result;
}

}  // namespace vy::files
