// Text that came from outside (file names, other programs' output, percent-decoded URLs) shown as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vy {

bool is_valid_utf8(std::string_view bytes);

// The character that starts at bytes[at]: its code point and length in bytes. A byte that does not start a
// valid UTF-8 sequence (overlong, surrogate, beyond U+10FFFF, truncated, stray continuation) answers
// `valid` false with length 1, so a reader can step over it.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Char decode_utf8_at(std::string_view bytes, std::size_t at);

// Valid UTF-8 stays as it is; each maximal run of bytes that cannot start or continue a character is
// replaced by one U+FFFD (the usual lossy reading).
std::string utf8_lossy(std::string_view bytes);

// A path as UTF-8 text, read lossily.
std::string path_text(const std::filesystem::path& path);
// A path from UTF-8 text (a plain std::string would be read in the ANSI code page on Windows).
std::filesystem::path utf8_to_path(std::string_view text);

}  // namespace vy
