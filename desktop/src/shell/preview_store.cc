/*
 * Holds HTML documents in memory under random ids until each is fetched once or pushed out by
 * newer ones. put checks the size and draws an id before it locks, then evicts and appends; take
 * checks the shape of the address before it searches. Both keep bytes_ equal to the summed sizes
 * of the held documents, under the same mutex as the deque.
 */
#include "shell/preview_store.h"

#include <array>
#include <cstdint>

#include "os/random.h"

namespace vy::shell {
namespace {

constexpr std::size_t kIdBytes = 16;

Result<std::string> random_id() {
  std::array<std::uint8_t, kIdBytes> raw{};
  if (auto r = os::fill_random(raw); !r) return err(r.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(raw.size() * 2);
  for (auto b : raw) {
    // High half first: 0x3f becomes "3f", so 16 bytes give the 32 digits that take requires.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

}  // namespace

Result<std::string> PreviewStore::put(std::string html) {
  if (html.size() > kMaxDocument)
    return err("the preview document is too large (" + std::to_string(html.size()) + " bytes, at most " +
               std::to_string(kMaxDocument) + ")");
  auto id = random_id();
  if (!id) return err(id.error());
  std::lock_guard lock(mu_);
  // An empty store has room for the largest document (32 of 64 MiB), so stopping there cannot
  // break the byte limit.
  while (!entries_.empty() && (entries_.size() >= kMaxKept || bytes_ + html.size() > kMaxKeptBytes)) {
    bytes_ -= entries_.front().html.size();
    entries_.pop_front();
  }
  bytes_ += html.size();
  entries_.push_back({*id, std::move(html)});
  return std::string(kPreviewOrigin) + "/" + *id;
}

std::optional<std::string> PreviewStore::take(std::string_view url) {
  if (!url.starts_with(kPreviewOrigin)) return std::nullopt;
  std::string_view rest = url.substr(kPreviewOrigin.size());
  if (!rest.starts_with('/')) return std::nullopt;
  rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.size() != kIdBytes * 2) return std::nullopt;
  std::lock_guard lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->id != rest) continue;
    std::string html = std::move(it->html);
    // Counted from the moved-out string, since it->html no longer reliably has its old size.
    bytes_ -= html.size();
    entries_.erase(it);
    return html;
  }
  return std::nullopt;
}

std::size_t PreviewStore::kept() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace vy::shell
