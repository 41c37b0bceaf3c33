#include "app/quote.h"

#include <cstdio>

#include "app/quote_ranges.h"
#include "core/utf8.h"

namespace vy::app {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at text[i] and its length in bytes; a byte that does not start a valid UTF-8
// sequence is U+FFFD of length 1.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t i) {
  auto c = decode_utf8_at(text, i);
  return {c.valid ? c.code_point : kReplacement, c.length};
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
