/*
 * Makes one pass over the bytes, copying printable text and turning controls and malformed bytes
 * into visible ASCII escapes. Each step takes either a single byte or a whole validated UTF-8
 * sequence, so the output is itself valid UTF-8. No state is kept between calls: a caller reading
 * in pieces must present the unconsumed tail again, in front of the next bytes.
 */
#include "os/terminal_text.h"

namespace vy::os {
namespace {

constexpr char kHex[] = "0123456789abcdef";

std::size_t put_byte_escape(unsigned char b, char* out) {
  out[0] = '\\';
  out[1] = 'x';
  out[2] = kHex[b >> 4];
  out[3] = kHex[b & 15];
  return 4;
}

std::size_t put_code_point_escape(char32_t cp, char* out) {
  std::size_t n = 0;
  out[n++] = '\\';
  out[n++] = 'u';
  out[n++] = '{';
  // Starts at the highest of six hex digits and skips leading zeros: 0x202e begins at shift 12,
  // 0x9b at shift 4.
  int shift = 20;
  while (shift > 0 && ((cp >> shift) & 15) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out[n++] = kHex[(cp >> shift) & 15];
  out[n++] = '}';
  return n;
}

// Characters that change how a terminal shows what follows without being seen themselves.
bool is_hidden_control(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x061c || cp == 0x200e || cp == 0x200f || cp == 0x2028 ||
         cp == 0x2029 || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::size_t escape_terminal_text(const unsigned char* in, std::size_t n, bool final, char* out,
                                 std::size_t* consumed) {
  std::size_t i = 0, w = 0;
  while (i < n) {
    unsigned char b = in[i];
    if (b < 0x80) {
      if (b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7f))
        out[w++] = static_cast<char>(b);
      else
        w += put_byte_escape(b, out + w);
      ++i;
      continue;
    }
    // The length a lead byte announces, and the range its second byte must fall in (no overlong form, no
    // surrogate, nothing past U+10FFFF).
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) len = 2;
    else if (b >= 0xe0 && b <= 0xef) len = 3, lo = b == 0xe0 ? 0xa0 : 0x80, hi = b == 0xed ? 0x9f : 0xbf;
    else if (b >= 0xf0 && b <= 0xf4) len = 4, lo = b == 0xf0 ? 0x90 : 0x80, hi = b == 0xf4 ? 0x8f : 0xbf;
    // Counts the lead byte plus the valid bytes after it; in ed a0 80 the second byte is above 9f,
    // so this stays 1.
    std::size_t have = 1;
    while (len && have < len && i + have < n) {
      unsigned char c = in[i + have];
      if (have == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xbf)) break;
      ++have;
    }
    if (len && have < len && i + have == n && !final) break;  // the rest comes with the next read
    // Only the first byte is escaped and decoding resumes at the next one, so a good character
    // after a broken lead survives: c3 28 gives \xc3 and then a plain parenthesis.
    if (!len || have < len) {
      w += put_byte_escape(b, out + w);
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead, and each further byte adds six bits: c2 9b gives
    // 2, then 2 * 64 + 27 = 0x9b.
    char32_t cp = b & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (in[i + k] & 0x3f);
    if (is_hidden_control(cp)) {
      w += put_code_point_escape(cp, out + w);
    } else {
      for (std::size_t k = 0; k < len; ++k) out[w++] = static_cast<char>(in[i + k]);
    }
    i += len;
  }
  *consumed = i;
  return w;
}

}  // namespace vy::os
