/*
 * Checks the exact text that quote_literal produces, first for valid UTF-8 that must be escaped or
 * left alone, then for malformed bytes. Both tests walk a table of inputs and compare whole
 * results, quotes included.
 */
#include "app/quote.h"

#include <gtest/gtest.h>

namespace vy::app {
namespace {

using namespace std::string_literals;

TEST(QuoteLiteralTest, EscapesWhatAScriptOrALogCouldMisread) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // Inputs holding a NUL need a std::string with a known length, and the one before a digit is
  // built from characters because "\01" would be a single octal escape in C++. U+036F and U+0370
  // sit on either side of a range boundary: the mark is escaped, the letter is kept.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain URL", "http://127.0.0.1:8787", R"("http://127.0.0.1:8787")"},
      {"double quotes", R"(say "hi")", R"("say \"hi\"")"},
      {"backslashes", R"(C:\Users\a)", R"("C:\\Users\\a")"},
      {"tab and line breaks", "a\tb\r\nc", R"("a\tb\r\nc")"},
      {"NUL", "a\0b"s, R"("a\0b")"},
      {"NUL before a digit", std::string{'\0', '1'}, R"("\u{0}1")"},
      {"other controls", "\x1b[0m\x7f\b", R"("\u{1b}[0m\u{7f}\u{8}")"},
      {"C1 control", "\u0085", R"("\u{85}")"},
      {"combining acute", "e\u0301", R"("e\u{301}")"},
      {"spacing combining mark", "\u093e", R"("\u{93e}")"},
      {"variation selector", "\u845b\U000E0100", "\"\u845b\\u{e0100}\""},
      {"line and paragraph separators", "a\u2028b\u2029", R"("a\u{2028}b\u{2029}")"},
      {"format characters", "\u200b\ufeff", R"("\u{200b}\u{feff}")"},
      {"private use", "\ue000", R"("\u{e000}")"},
      {"unassigned", "\u0378\U0010FFFF", R"("\u{378}\u{10ffff}")"},
      {"Chinese text", "工作区 · 任务球", "\"工作区 · 任务球\""},
      {"letters next to combining marks", "\u036f\u0370", "\"\\u{36f}\u0370\""},
      {"no-break space and emoji", "\u00a0\U0001F600", "\"\u00a0\U0001F600\""},
      {"replacement character", "\ufffd", "\"\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_literal(c.text), c.want);
  }
}

TEST(QuoteLiteralTest, ReadsEachBadByteAsReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // Decoding resumes one byte after each bad one, so the four bytes beyond U+10FFFF give four
  // replacements. Literals are split before a or b, which would otherwise extend the hex escape.
  const Case cases[] = {
      {"stray byte", "a\xff"s + "b", "\"a" + fffd + "b\""},
      {"truncated sequence", "\xE4\xB8", "\"" + fffd + fffd + "\""},
      {"truncated before ASCII", "\xE4\xB8"s + "a", "\"" + fffd + fffd + "a\""},
      {"overlong slash", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"encoded surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_literal(c.text), c.want);
  }
}

}  // namespace
}  // namespace vy::app
