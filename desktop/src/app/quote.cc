#include "app/quote.h"

#include <cstdio>

#include "app/quote_ranges.h"

namespace vy::app {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at text[i] and its length in bytes; a byte that does not start a valid UTF-8
// sequence (overlong, surrogate, beyond U+10FFFF, truncated, stray continuation) is U+FFFD of length 1.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  size_t len;
  char32_t cp, min;
  if ((lead & 0xE0) == 0xC0)
    len = 2, cp = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    len = 3, cp = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    len = 4, cp = lead & 0x07, min = 0x10000;
  else
    return {kReplacement, 1};
  if (i + len > text.size()) return {kReplacement, 1};
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {kReplacement, 1};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {kReplacement, 1};
  return {cp, len};
}

bool is_digit(std::string_view text, size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }

}  // namespace

std::string quote_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto [cp, len] = decode_at(text, i);
    size_t next = i + len;
    switch (cp) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        // "\0" then a digit would read back in JavaScript as one (legacy octal) escape.
        out += is_digit(text, next) ? "\\u{0}" : "\\0";
        break;
      default:
        if (is_escaped_code_point(cp)) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
          out += hex;
        } else if (len == 1 && cp == kReplacement) {
          out += "\xEF\xBF\xBD";  // a bad byte
        } else {
          out.append(text.substr(i, len));
        }
    }
    i = next;
  }
  out += '"';
  return out;
}

}  // namespace vy::app
