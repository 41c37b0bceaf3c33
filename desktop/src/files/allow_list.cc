/*
 * Keeps a mutex-guarded map from normalized path text to the time the path was recorded.
 * Recording, lookup and removal all pass the path through the same key function, so different
 * spellings of one path meet in one entry. Entries do not expire by themselves; they go by removal
 * or when the whole map is cleared.
 */
#include "files/allow_list.h"

#include "os/platform.h"

namespace vy::files {

// Works on the text alone, without asking the file system, so links are not resolved and letter
// case counts. "/a//./b/" becomes "/a/b".
std::filesystem::path::string_type PasteAllowList::key(const std::filesystem::path& path) {
  const auto& text = path.native();
  std::filesystem::path::string_type out;
  out.reserve(text.size());
  auto is_sep = [](auto c) { return os::is_path_separator(c); };
  std::size_t i = 0;
  if (!text.empty() && is_sep(text[0])) out += std::filesystem::path::preferred_separator;
  bool first = true;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    auto part = text.substr(start, i - start);
    if (part.empty()) continue;
    // A "." only counts at the start of a relative path ("./a" differs from "a").
    bool dot = part.size() == 1 && part[0] == '.';
    if (dot && !(first && out.empty())) continue;
    // A root separator already ends the text, so "/" plus "a" gives "/a" and not "//a".
    if (!out.empty() && !is_sep(out.back())) out += std::filesystem::path::preferred_separator;
    out += part;
    first = false;
  }
  return out;
}

void PasteAllowList::clear_if_more_than(std::size_t limit) {
  std::lock_guard lock(mu_);
  if (entries_.size() > limit) entries_.clear();
}

void PasteAllowList::record(const std::filesystem::path& path, MonotonicTime at) {
  // The key is built before locking, which keeps string work outside the lock.
  auto k = key(path);
  std::lock_guard lock(mu_);
  entries_.insert_or_assign(std::move(k), at);
}

std::optional<MonotonicTime> PasteAllowList::recorded_at(const std::filesystem::path& path) const {
  auto k = key(path);
  std::lock_guard lock(mu_);
  auto it = entries_.find(k);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void PasteAllowList::remove(const std::filesystem::path& path) {
  auto k = key(path);
  std::lock_guard lock(mu_);
  entries_.erase(k);
}

std::size_t PasteAllowList::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

PasteAllowList& paste_allow_list() {
  static PasteAllowList list;
  return list;
}

}  // namespace vy::files
