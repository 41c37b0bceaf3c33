/*
 * Runs byte strings through a small wrapper of the escaper and compares the exact output, for kept
 * text, controls, malformed bytes and sequences cut at the end of a read.
 */
#include "os/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::os {
namespace {

// The extra byte keeps the buffer non-empty for empty text. The string is built from the returned
// length, since the escaper writes no terminator.
std::string escape(const std::string& text, bool final = true, std::size_t* consumed = nullptr) {
  std::vector<char> out(text.size() * 12 + 1);
  std::size_t used = 0;
  std::size_t n = escape_terminal_text(reinterpret_cast<const unsigned char*>(text.data()), text.size(), final,
                                       out.data(), &used);
  if (consumed) *consumed = used;
  return std::string(out.data(), n);
}

TEST(TerminalText, ShowsEveryInvisibleControlAsAnEscapeAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain text, lines and tabs", "a b\tc\nd", "a b\tc\nd"},
      {"other languages", "中文 — ü 😀", "中文 — ü 😀"},
      {"a terminal's colour", "\x1b[31mred", "\\x1b[31mred"},
      {"the clipboard sequence", "\x1b]52;c;SGk=\x07", "\\x1b]52;c;SGk=\\x07"},
      {"carriage return, backspace, delete", "a\rb\bc\x7f", "a\\x0db\\x08c\\x7f"},
      {"a C1 control (CSI)", "x\xc2\x9b" "2J", "x\\u{9b}2J"},
      {"direction overrides", "a\xe2\x80\xae" "b\xe2\x81\xa6", "a\\u{202e}b\\u{2066}"},
      {"bytes that are not UTF-8", "\xff\xc3(\xed\xa0\x80", "\\xff\\xc3(\\xed\\xa0\\x80"},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape(c.in), c.out) << c.name;
}

TEST(TerminalText, ASequenceCutByTheReadWaitsForItsRest) {
  std::size_t used = 0;
  // The lead e4 announces three bytes and only two are there, so both stay unread and the count
  // stops at 2.
  EXPECT_EQ(escape("ab\xe4\xb8", false, &used), "ab");
  EXPECT_EQ(used, 2u);
  // With nothing more to come, the same two bytes are escaped one by one and all four count as
  // read.
  EXPECT_EQ(escape("ab\xe4\xb8", true, &used), "ab\\xe4\\xb8");
  EXPECT_EQ(used, 4u);
}

}  // namespace
}  // namespace vy::os
