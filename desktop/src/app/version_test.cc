/*
 * Table tests that pin down which version text parses, and to what, and which is refused.
 */
#include "app/version.h"

#include <gtest/gtest.h>

namespace vy::app {
namespace {

using Version = std::array<uint64_t, 3>;

TEST(VersionTest, ParsesDottedVersions) {
  struct Case {
    const char* text;
    Version want;
  };
  const Case cases[] = {
      {"1.2.3", {1, 2, 3}},
      {"v1.2.3", {1, 2, 3}},
      {"vvv1.2.3", {1, 2, 3}},
      {" 0.3.25 ", {0, 3, 25}},
      {"\t\n v0.3.25\r\n", {0, 3, 25}},
      {"1.2.3-beta.1", {1, 2, 3}},
      {"1.2.3+build.7", {1, 2, 3}},
      {"1.2.3-", {1, 2, 3}},
      {"1.2.3.4", {1, 2, 3}},
      {"1.2.3.x", {1, 2, 3}},
      {"01.002.3", {1, 2, 3}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_version(c.text);
    // Ends the test here on a refusal, since the next line would dereference an empty optional.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.want);
  }
}

TEST(VersionTest, RejectsOtherText) {
  // "1.2.-3" fails because the cut at "-" leaves "1.2.", and "+1.2.3" because its cut leaves
  // nothing. 18446744073709551616 is one more than uint64_t holds.
  for (const char* text :
       {"", "   ", "1.2", "1", "V1.2.3", "1..3", "1.2.x", "1.2.", ".1.2.3", "1.2.-3", "+1.2.3", "v 1.2.3",
        "1 .2.3", "1.2.3a", "18446744073709551616.0.0", "\xef\xbc\x91.2.3"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_version(text), std::nullopt);
  }
}

}  // namespace
}  // namespace vy::app
