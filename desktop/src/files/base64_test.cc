#include "files/base64.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

namespace vy::files {
namespace {

std::string bytes_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(DownloadBase64, DecodesLeniently) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Q", ""},    // six bits: nothing
      {"QQ", "A"},  // leftover bits dropped, no padding needed
      {"QQ==", "A"},
      {"QQ==garbage-_!", "A"},  // everything after the first "=" is ignored
      {"QUJD", "ABC"},
      {"QU\tJ\nD\x0C\r ", "ABC"},  // TAB, LF, FF, CR and SPACE are skipped
      {"=QUJD", ""},
      {"+/+/", "\xFB\xFF\xBF"},
      {"5Lit5paH", "中文"},
  };
  for (const auto& c : cases) {
    auto r = decode_download_base64(c.in);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error();
    EXPECT_EQ(bytes_text(*r), c.out) << c.in;
  }
}

TEST(DownloadBase64, ReportsTheFirstBadByteAsALatin1Character) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QQ-_", "非法的 base64 字符：-"},
      {"Q_Q", "非法的 base64 字符：_"},
      {"QQ\vQQ", "非法的 base64 字符：\v"},  // vertical tab is not skipped
      {"中", "非法的 base64 字符：ä"},       // 0xE4, the first byte of 中
      {std::string("Q\0Q", 3), std::string("非法的 base64 字符：") + '\0'},
  };
  for (const auto& [in, error] : cases) {
    auto r = decode_download_base64(in);
    ASSERT_FALSE(r.ok()) << in;
    EXPECT_EQ(r.error(), error);
  }
}

TEST(DownloadBase64, ReadsItsOwnLineBrokenEncoding) {
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::string encoded = base64_encode(data);
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  EXPECT_EQ(decode_download_base64(wrapped).value(), data);
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'A'}), "QQ==");
}

TEST(FileBase64, EncodesAsTheStandardSaysForEveryLengthAndByte) {
  // RFC 4648's own examples.
  for (auto [plain, coded] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
           {"foobar", "Zm9vYmFy"}})
    EXPECT_EQ(base64_encode(std::vector<std::uint8_t>(plain.begin(), plain.end())), coded) << plain;
  // Every length up to 300 of random bytes (all byte values among them), against the library's encoder.
  std::mt19937 random(11);
  std::vector<std::uint8_t> data;
  for (int n = 0; n <= 300; ++n) {
    std::string want(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(want.data(), want.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    want.pop_back();
    ASSERT_EQ(base64_encode(data), want) << n;
    data.push_back(static_cast<std::uint8_t>(random()));
  }
}

}  // namespace
}  // namespace vy::files
