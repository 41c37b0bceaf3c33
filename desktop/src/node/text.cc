/*
 * Text and path helpers that keep no state. Path comparison is lexical and never touches the disk,
 * so links and ".." count only as spelled unless the caller first passes both sides through
 * real_path.
 */
#include "node/text.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "app/quote.h"
#include "os/file_read.h"

namespace vy::node {

// The char8_t string makes the bytes decode as UTF-8 on Windows too, where plain char would use
// the code page.
std::filesystem::path text_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string quoted(const std::filesystem::path& path) { return app::quote_literal(path_text(path)); }

// The result views the caller's storage and must not outlive it.
std::string_view trim(std::string_view t) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  return t;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

std::vector<std::filesystem::path> components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p) {
    // A trailing slash yields an empty part, so "/a/b/" and "/a/./b" both become "/", "a", "b".
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

// Whole components are compared: "/a/bc" is not within "/a/b". A path is within itself, and an
// empty base holds every path.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& base) {
  auto p = components(path), b = components(base);
  if (b.size() > p.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (p[i] != b[i]) return false;
  return true;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_within(a, b) && path_within(b, a);
}

std::filesystem::path real_path(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) abs = p;
  // Resolves links in the leading part that exists, so p itself need not exist.
  std::filesystem::path real = std::filesystem::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : real;
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  // The node's files sit in a folder other programs can write to: a link, a FIFO or an endless device
  // planted there must not redirect, block or exhaust the program.
  auto text = os::read_regular_file(path, kMaxNodeFileBytes);
  // On failure, out keeps its old contents.
  if (!text) return false;
  out = std::move(*text);
  return true;
}

}  // namespace vy::node
