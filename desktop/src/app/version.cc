/*
 * Narrows a view of the text step by step, without copying it, and gives up at the first part that
 * is not a plain number.
 */
#include "app/version.h"

#include <charconv>

namespace vy::app {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<uint64_t> parse_part(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (char c : part)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;  // overflow
  return value;
}

}  // namespace

std::optional<std::array<uint64_t, 3>> parse_version(std::string_view text) {
  text = trim(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  // With neither character present find_first_of gives npos, and substr keeps the whole text.
  text = text.substr(0, text.find_first_of("-+"));

  std::array<uint64_t, 3> version{};
  for (size_t i = 0; i < version.size(); ++i) {
    size_t dot = text.find('.');
    auto part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    version[i] = *part;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Running out of dots is fine only at the third part: "1.2" stops here at i = 1, while "1.2."
    // gets one step further and fails on its empty third part.
    if (dot == std::string_view::npos && i < 2) return std::nullopt;
  }
  return version;
}

}  // namespace vy::app
