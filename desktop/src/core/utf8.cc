/*
 * Checks, decodes and repairs UTF-8, and converts between file paths and UTF-8 text. The checker
 * and the one-character decoder assemble a code point and then test its range, while the lossy
 * reader tests byte ranges and copies accepted sequences unchanged. The functions share no state,
 * so a change to what counts as valid has to be made in all three.
 */
#include "core/utf8.h"

namespace vy {

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Tested before the loop reads ahead, so a sequence cut off by the end of the text fails
    // without an access past it.
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

// The caller must pass i below text.size(), because the lead byte is read unchecked. For E4 B8 AD
// the lead contributes 0x4, the next byte makes it 0x138 and the last 0x4E2D, returned with length
// 3.
Utf8Char decode_utf8_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t len;
  char32_t cp, min;
  if ((lead & 0xE0) == 0xC0)
    len = 2, cp = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    len = 3, cp = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    len = 4, cp = lead & 0x07, min = 0x10000;
  else
    return {lead, 1, false};
  if (i + len > text.size()) return {lead, 1, false};
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {lead, 1, false};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // The smallest value for the length rules out overlong forms: C0 80 gathers to 0, below 0x80, so
  // the answer is the lead byte with length 1.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {lead, 1, false};
  return {cp, len, true};
}

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // How many continuation bytes follow, and the range the first of them must lie in (this excludes
    // overlong forms, surrogates and values past U+10FFFF).
    std::size_t need;
    // For ED A0 80 hi drops to 0x9F, so A0 fails at once and each of the three bytes ends up as
    // its own U+FFFD.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      unsigned char low = k == 0 ? lo : 0x80, high = k == 0 ? hi : 0xBF;
      if (j >= s.size() || byte(j) < low || byte(j) > high) {
        complete = false;
        break;
      }
    }
    if (complete)
      out.append(s.substr(i, j - i));
    else
      out += kReplacement;  // the byte that broke the sequence is read again as a start
    // j is at least i + 1 here, so the loop advances after a failure too. E2 82 41 stops at 41 and
    // gives one U+FFFD followed by "A".
    i = j;
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) {
  // The path's bytes as they are on POSIX, its UTF-16 converted on Windows; either way checked as UTF-8.
  auto u8 = path.u8string();
  return utf8_lossy(std::string(u8.begin(), u8.end()));
}

std::filesystem::path utf8_to_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vy
