/*
 * Remembers when each path was given to the page and answers whether a later path falls under one
 * of them. Both sides are reduced to the same `PasteAllowList::key` form, so a lookup is an exact
 * map search repeated for each ancestor. One mutex guards the map.
 */
#include "files/offered_paths.h"

#include "files/paste_bridge.h"
#include "files/path_text.h"
#include "os/platform.h"

namespace vy::files {
namespace fs = std::filesystem;
namespace {

using Text = fs::path::string_type;

// Matches a part of exactly two dots: "a/../b" has one, "a..b" does not.
bool has_parent_step(const Text& key) {
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t end = i;
    while (end < key.size() && !os::is_path_separator(key[end])) ++end;
    if (end - i == 2 && key[i] == '.' && key[i + 1] == '.') return true;
    i = end + 1;
  }
  return false;
}

// `key` without its last part; nothing once only a root (or a single relative name) is left.
std::optional<Text> parent_key(const Text& key) {
  // Repeated calls turn "/a/b" into "/a", then "/", then nothing.
  std::size_t cut = key.size();
  while (cut > 0 && !os::is_path_separator(key[cut - 1])) --cut;
  if (cut == 0) return std::nullopt;
  Text parent = key.substr(0, cut - 1);
  if (parent.empty()) parent = key.substr(0, 1);  // the root itself
  // Without this a root would be its own parent and the loop in `root_of` would not end.
  if (parent == key) return std::nullopt;
  return parent;
}

bool fresh(MonotonicTime given, MonotonicTime at) { return at - given <= kPasteValidity; }

}  // namespace

void OfferedPaths::offer(const std::vector<std::string>& paths, MonotonicTime at) {
  std::vector<Text> keys;
  for (const auto& p : paths)
    if (!p.empty() && p.find('\0') == std::string::npos) keys.push_back(PasteAllowList::key(utf8_to_path(p)));
  std::lock_guard lock(mu_);
  std::erase_if(given_, [&](const auto& entry) { return !fresh(entry.second, at); });
  for (auto& k : keys)
    if (!k.empty()) given_.insert_or_assign(std::move(k), at);
}

std::optional<fs::path> OfferedPaths::root_of(const fs::path& path, MonotonicTime at) const {
  Text key = PasteAllowList::key(path);
  if (key.empty() || has_parent_step(key)) return std::nullopt;
  std::lock_guard lock(mu_);
  // The nearest offer still valid wins; an expired one is passed over and the climb goes on.
  for (std::optional<Text> k = key; k; k = parent_key(*k)) {
    auto it = given_.find(*k);
    if (it != given_.end() && fresh(it->second, at)) return fs::path(*k);
  }
  return std::nullopt;
}

OfferedPaths& offered_paths() {
  static OfferedPaths paths;
  return paths;
}

}  // namespace vy::files
