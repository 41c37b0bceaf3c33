/*
 * Pins down lossy UTF-8 decoding and the way allow-list keys normalise a path.
 */
#include "files/path_text.h"

#include <gtest/gtest.h>

#include "files/allow_list.h"

namespace vy::files {
namespace {

TEST(PathText, ReplacesEachBrokenSequenceOnce) {
  const std::string R = "\xEF\xBF\xBD";
  // Some inputs are split into two literals because a hex escape takes every hex digit after it:
  // "\xFFb" would be read as one oversized escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain/路径.txt", "plain/路径.txt"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xE4\xB8", R},  // a truncated character is one replacement
      {"\xE4\xB8"
       "a",
       R + "a"},
      {"\xC0\x80", R + R},                       // overlong
      {"\xED\xA0\x80", R + R + R},               // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},       // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

TEST(PathText, AllowListKeysCompareByParts) {
  EXPECT_EQ(PasteAllowList::key("/a//b/./c/"), "/a/b/c");
  // A leading "./" and any ".." stay as written; the case above drops only inner "." parts and
  // spare slashes.
  EXPECT_EQ(PasteAllowList::key("./a"), "./a");
  EXPECT_EQ(PasteAllowList::key("a/../b"), "a/../b");
  EXPECT_NE(PasteAllowList::key("/a/b"), PasteAllowList::key("a/b"));
}

}  // namespace
}  // namespace vy::files
