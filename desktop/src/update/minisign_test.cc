/*
 * Tests the signature check of update packages, from the Base64 texts in a PackageSpec down to the
 * curve arithmetic. The fixture's tests sign a small package with a key made in a temporary
 * folder, hand it to verify_package_signature and look at both the answer and the cache files left
 * behind. Below that level, StreamVerifier is compared with libsodium on the same input, and the
 * decoder and the two parsers get exact, odd and random text. The generators are seeded with
 * constants, so the choice of edits repeats from run to run.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <random>

#include "app/temp_dir_for_tests.h"
#include "update/package_cache.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::MinisignKey;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// EXPECT records a failure without ending the test, so the caller goes on with an empty text
// instead of dereferencing an error.
std::string decoded(const std::string& b64) {
  auto text = minisign::decode_base64_text(b64);
  EXPECT_TRUE(text.ok()) << text.error();
  return text.ok() ? *text : "";
}

// Gives each test a fresh folder holding its own key and an `update` cache, so the deletions one
// test provokes cannot show up in another.
class PackageSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_.emplace(dir_.path(), "release");
    cache_ = dir_.path() / "update";
    fs::create_directories(cache_);
  }

  // The version has to match the names in put_cache_files, because a refusal deletes by
  // spec.version. The address is a dummy: the check reads the signature, the key and the version,
  // not the url.
  PackageSpec spec(const std::string& signature, const std::string& pubkey) const {
    return PackageSpec{"0.3.26", "http://unused", signature, pubkey};
  }

  // Leaves both cache files of the version in place, to see what a refusal deletes.
  void put_cache_files() const {
    // One letter is enough content: verify_package_signature checks the bytes passed to it, not
    // these files.
    testing::write_text_file(cache_ / "0.3.26.part", "p");
    testing::write_text_file(cache_ / "0.3.26.ready", "r");
  }

  app::test_support::TempDir dir_;
  // Optional because the key needs the folder's path and is therefore built in SetUp.
  std::optional<MinisignKey> key_;
  fs::path cache_;
  // Holds control bytes as well as text, so the signed content is not plain printable text.
  const std::string package_ = "installer bytes \x01\x02\x03 of release 0.3.26";
};

TEST_F(PackageSignatureTest, AcceptsPrehashedAndLegacySignaturesOfTheTool) {
  struct Case {
    bool legacy;
    std::string trusted_comment;  // empty: the tool's default, "timestamp:<n>\tfile:<name>"
  };
  // Both signature kinds, each with the default comment and with one of its own; the last comment
  // is not ASCII, so its UTF-8 bytes must come through parsing unchanged.
  for (const auto& c : {Case{false, ""}, Case{true, ""}, Case{false, "v0.3.26"}, Case{true, "版本 0.3.26"}}) {
    std::string sig = key_->sign(package_, c.legacy, c.trusted_comment);
    auto parsed = minisign::parse_signature(decoded(sig));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !c.legacy);
    if (!c.trusted_comment.empty()) {
      EXPECT_EQ(parsed->trusted_comment, c.trusted_comment);
    }
    // The files are there before the check, so the test below shows that success leaves them
    // alone.
    put_cache_files();
    auto ok = verify_package_signature(bytes_of(package_), cache_, spec(sig, key_->pubkey_base64()));
    EXPECT_TRUE(ok.ok()) << "legacy=" << c.legacy << ": " << ok.error();
    EXPECT_TRUE(fs::exists(cache_ / "0.3.26.ready")) << "a good package keeps the cache";
  }
}

// Replaces the trusted comment line of a signature file, keeping its signatures.
std::string with_trusted_comment(const std::string& minisig, const std::string& comment) {
  // The search starts at the end of the first line because "untrusted comment: " itself contains
  // "trusted comment: " from its third letter; a search from 0 would replace part of the wrong
  // line.
  size_t start = minisig.find("trusted comment: ", minisig.find('\n'));
  size_t end = minisig.find('\n', start);
  // The tail begins with the line end at `end`, so the global signature line follows the new
  // comment as it was.
  return minisig.substr(0, start) + "trusted comment: " + comment + minisig.substr(end);
}

TEST_F(PackageSignatureTest, RefusesWithTheReasonAndDeletesTheCachedFiles) {
  MinisignKey other(dir_.path(), "other");
  const std::string good_sig = key_->sign(package_);
  const std::string legacy_sig = key_->sign(package_, true);
  const std::string pubkey = key_->pubkey_base64();
  const std::string minisig = decoded(good_sig);

  // The same key id with another key's bytes: only the signature check itself can tell.
  auto key = minisign::parse_public_key(decoded(pubkey));
  ASSERT_TRUE(key.ok());
  auto other_key = minisign::parse_public_key(decoded(other.pubkey_base64()));
  ASSERT_TRUE(other_key.ok());
  // Builds the 42 bytes of a key line by hand: 2 for the algorithm, 8 for the real key id, 32 for
  // the other key. The id comparison in package_verifier passes, which leaves the refusal to the
  // signature.
  std::string impostor_raw = "Ed";
  impostor_raw.append(reinterpret_cast<const char*>(key->key_id.data()), 8);
  impostor_raw.append(reinterpret_cast<const char*>(other_key->key.data()), 32);
  const std::string impostor = base64("untrusted comment: minisign public key\n" + base64(impostor_raw) + "\n");

  struct Case {
    std::string name;
    std::string package, signature, pubkey;
    std::string expected;  // the whole text, or its beginning when it ends with "…"
  };
  // Each row spoils one thing and keeps the rest valid, so the expected text shows which step
  // refused. The sizes are chosen for that: "EDshort" is 7 bytes and fails on length, while "XY"
  // plus 72 letters makes the full 74 (2 algorithm, 8 key id, 64 signature) and gets as far as the
  // algorithm test. The three-line file is cut after the line end before the last one, which rfind
  // reaches by starting in front of the final character.
  const std::vector<Case> cases = {
      {"wrong key", package_, good_sig, other.pubkey_base64(),
       "更新包签名校验失败：the signature was made with key " + minisign::key_id_text(key->key_id) +
           ", the configured key is " + minisign::key_id_text(other_key->key_id)},
      {"same key id, other key", package_, good_sig, impostor,
       "更新包签名校验失败：the package does not match its signature"},
      {"altered package", package_ + "!", good_sig, pubkey,
       "更新包签名校验失败：the package does not match its signature"},
      {"altered package, legacy", "X" + package_.substr(1), legacy_sig, pubkey,
       "更新包签名校验失败：the package does not match its signature"},
      {"altered trusted comment", package_, base64(with_trusted_comment(minisig, "v9.9.9")), pubkey,
       "更新包签名校验失败：the trusted comment does not match its signature"},
      {"signature not Base64", package_, "not*base64", pubkey, "base64 解码失败：…"},
      {"signature cut short", package_, good_sig.substr(0, good_sig.size() - 1), pubkey, "base64 解码失败：…"},
      {"signature not UTF-8", package_, base64("\xff\xfe"), pubkey, "不是 UTF-8 文本：…"},
      {"signature of three lines", package_, base64(minisig.substr(0, minisig.rfind('\n', minisig.size() - 2) + 1)),
       pubkey, "签名无法解析：expected 4 lines, found 3 lines"},
      {"signature line too short", package_,
       base64("untrusted comment: x\n" + base64("EDshort") + "\ntrusted comment: t\n" + base64(std::string(64, 'g')) +
              "\n"),
       pubkey, "签名无法解析：the signature line holds 7 bytes instead of 74"},
      {"unknown algorithm", package_,
       base64("untrusted comment: x\n" + base64("XY" + std::string(72, 'a')) + "\ntrusted comment: t\n" +
              base64(std::string(64, 'g')) + "\n"),
       pubkey, "签名无法解析：unsupported signature algorithm"},
      {"no untrusted comment", package_, base64("hello" + minisig.substr(minisig.find('\n'))), pubkey,
       "签名无法解析：the first line is not an untrusted comment"},
      {"public key not Base64", package_, good_sig, "@@@", "base64 解码失败：…"},
      {"public key of one line", package_, good_sig, base64("untrusted comment: k\n"),
       "公钥无法解析：expected 2 lines, found 1 line"},
      {"public key line malformed", package_, good_sig, base64("untrusted comment: k\nRWQ!!\n"),
       "公钥无法解析：the key line is not valid Base64 (…"},
  };
  for (const auto& c : cases) {
    // Needed anew for each row, since the refusal before it has deleted both files.
    put_cache_files();
    auto result = verify_package_signature(bytes_of(c.package), cache_, spec(c.signature, c.pubkey));
    ASSERT_FALSE(result.ok()) << c.name;
    // The ellipsis takes three bytes in UTF-8, hence the 3 cut off before the beginnings are
    // compared.
    if (c.expected.ends_with("…"))
      EXPECT_TRUE(result.error().starts_with(c.expected.substr(0, c.expected.size() - 3)))
          << c.name << ": " << result.error();
    else
      EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_FALSE(fs::exists(cache_ / "0.3.26.part")) << c.name;
    EXPECT_FALSE(fs::exists(cache_ / "0.3.26.ready")) << c.name;
  }
}

// The legacy kind is checked from a running SHA-512 and the group equation, not by libsodium's one-shot
// verify (which needs the whole message in memory). Both must agree on genuine signatures and on every
// kind of forgery: flipped bits in R, S or the message, S pushed past the group order, a small-order R,
// the wrong key.
TEST(StreamVerifier, LegacyCheckAgreesWithLibsodiumOnGenuineAndForgedSignatures) {
  // sodium_init answers 0 the first time, 1 when it has already run and -1 on failure, so both 0
  // and 1 are fine.
  ASSERT_GE(sodium_init(), 0);
  // Steers the messages, edits and piece sizes. The key pairs come from libsodium's own random
  // source and differ between runs.
  std::mt19937 rng(11);
  // The group order L, little-endian: S + L is the same scalar written non-canonically.
  const std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  int accepted = 0;
  for (int round = 0; round < 60; ++round) {
    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // Between 0 and 2999 bytes, so an empty message is possible.
    std::vector<std::uint8_t> message(rng() % 3000);
    for (auto& b : message) b = static_cast<std::uint8_t>(rng());
    std::uint8_t sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, message.data(), message.size(), sk);

    std::vector<std::uint8_t> msg = message;
    std::uint8_t forged[crypto_sign_BYTES];
    std::memcpy(forged, sig, sizeof sig);
    std::uint8_t key[crypto_sign_PUBLICKEYBYTES];
    std::memcpy(key, pk, sizeof pk);
    // Cycles through seven kinds. 60 rounds are 8 full cycles and 4 more, so kinds 0 to 3 come up
    // nine times and the others eight.
    switch (round % 7) {
      case 0: break;  // genuine
      case 1: forged[rng() % 32] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;       // R
      case 2: forged[32 + rng() % 32] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;  // S
      case 3:
        // An empty message has no byte to flip, and the remainder by a size of 0 would be
        // undefined. It becomes one zero byte, then 1, which also differs from what was signed.
        if (msg.empty()) msg.push_back(0);
        msg[rng() % msg.size()] ^= 1;
        break;
      case 4: {  // S + L
        unsigned carry = 0;
        // Adds byte by byte from the lowest, passing the carry on: 0x20 + 0xed = 0x10d stores 0x0d
        // and carries 1. S is below L, so the sum stays under 2^254 and nothing is carried out of
        // the last byte.
        for (int i = 0; i < 32; ++i) {
          unsigned v = forged[32 + i] + kOrder[i] + carry;
          forged[32 + i] = static_cast<std::uint8_t>(v);
          carry = v >> 8;
        }
        break;
      }
      case 5:  // R the neutral element (small order)
        std::memset(forged, 0, 32);
        forged[0] = 1;
        break;
      case 6: key[rng() % 32] ^= 4; break;  // another key
    }
    minisign::PublicKey public_key;
    std::memcpy(public_key.key.data(), key, 32);
    minisign::Signature signature;
    signature.prehashed = false;
    std::memcpy(signature.signature.data(), forged, 64);
    // The trusted comment is signed by the real key in every case, so only the file signature decides.
    std::uint8_t comment_sig[crypto_sign_BYTES];
    // The global signature covers the 64 signature bytes followed by the trusted comment. The
    // comment is empty here, so the forged signature alone is signed, after its edit.
    crypto_sign_detached(comment_sig, nullptr, forged, 64, sk);
    std::memcpy(signature.global_signature.data(), comment_sig, 64);

    bool libsodium = crypto_sign_verify_detached(forged, msg.data(), msg.size(), key) == 0;
    minisign::StreamVerifier verifier(public_key, signature);
    // Bytes fed before restart() must leave no trace, as when a second download attempt reuses the
    // verifier.
    verifier.update({reinterpret_cast<const std::uint8_t*>("junk"), 4});
    verifier.restart();
    // Pieces of 1 to 700 bytes end at odd places within SHA-512's 128-byte blocks. An empty
    // message skips the loop, and finish() runs with nothing fed.
    for (size_t at = 0; at < msg.size();) {  // in uneven pieces
      size_t n = std::min<size_t>(msg.size() - at, 1 + rng() % 700);
      verifier.update({msg.data() + at, n});
      at += n;
    }
    auto ours = verifier.finish();
    // With the altered key the comment's signature fails too, so a refusal is expected there
    // whatever libsodium says of the message.
    bool comment_ok = std::memcmp(key, pk, 32) == 0;
    EXPECT_EQ(ours.ok(), libsodium && comment_ok) << "round " << round << (ours.ok() ? "" : ": " + ours.error());
    accepted += ours.ok();
  }
  // Guards against agreement by refusing everything: rounds 0, 7, … 56 are the genuine ones, and
  // 60 / 7 + 1 = 9.
  EXPECT_EQ(accepted, 60 / 7 + 1) << "every genuine signature, and nothing else";
}

TEST(DecodeBase64Text, TrimsTheEndsAndIsStrictInside) {
  EXPECT_EQ(*minisign::decode_base64_text("  aGVsbG8=\n"), "hello");
  // Empty input is a value, not an error.
  EXPECT_EQ(*minisign::decode_base64_text(""), "");
  // In turn: a space inside, missing padding, data after the padding, and the URL-safe alphabet.
  for (const char* bad : {"aGVs bG8=", "aGVsbG8", "aGVsbG8=x", "a-_b"})
    EXPECT_TRUE(minisign::decode_base64_text(bad).error().starts_with("base64 解码失败：")) << bad;
}

TEST(MinisignFiles, ReadCrLfLineEndsAndAFileWithoutFinalLineEnd) {
  // Eight equal bytes read the same in either byte order, so the expected id does not depend on
  // how key_id_text orders them.
  std::string raw = "Ed" + std::string(8, '\x11') + std::string(32, '\x22');
  for (const std::string& text : {"untrusted comment: k\r\n" + base64(raw) + "\r\n", "untrusted comment: k\n" + base64(raw)}) {
    auto key = minisign::parse_public_key(text);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(minisign::key_id_text(key->key_id), "1111111111111111");
  }
}

// Random and mutated input for both parsers: they must answer a value or an error for anything, and a
// valid file must still read after a round trip. (The libFuzzer target in fuzz/ explores the same entry
// points further.)
TEST(MinisignFiles, ParsersSurviveRandomAndMutatedInput) {
  std::mt19937 rng(20260613);
  const std::string key_file =
      "untrusted comment: minisign public key 2705B10055C325CE\nRWTOJcNVALEFJ5U+oJuWXcveczK0OnBQx+Laya9aMvfsD9e3vNltqNJt\n";
  // Filler bytes of the right length: the parser looks at the form, so this parses although
  // nothing was signed.
  std::string raw_sig = "ED" + std::string(72, '\x5a');
  const std::string sig_file = "untrusted comment: signature\n" + base64(raw_sig) + "\ntrusted comment: t\tx\n" +
                               base64(std::string(64, '\x33')) + "\n";
  // If the unedited files did not parse, the mutations would hardly get past the first checks.
  ASSERT_TRUE(minisign::parse_public_key(key_file).ok());
  ASSERT_TRUE(minisign::parse_signature(sig_file).ok());

  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n\r :\t";
  // Makes 1 to 4 edits: replace, erase, insert or cut off. A cut at 0 empties the text, and the
  // loop then stops before a remainder by 0.
  auto mutate = [&](std::string s) {
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && !s.empty(); ++i) {
      size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        case 2: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
        default: s = s.substr(0, at); break;
      }
    }
    return s;
  };
  minisign::PublicKey any_key;
  for (int i = 0; i < 4000; ++i) {
    std::string k = mutate(key_file), s = mutate(sig_file);
    std::string noise(rng() % 200, '\0');
    for (char& c : noise) c = static_cast<char>(rng() % 256);
    for (const auto& text : {k, s, noise}) {
      (void)minisign::parse_public_key(text);
      auto sig = minisign::parse_signature(text);
      // The answer is dropped; what counts is that a parsed but meaningless signature can be
      // checked without a crash.
      if (sig) (void)minisign::verify(bytes_of(text), any_key, *sig);
      auto d = minisign::decode_base64_text(base64(text));
      // Noise that is not UTF-8 is rightly refused, so the text is compared only when decoding
      // gave one.
      if (d) {
        EXPECT_EQ(*d, text);
      }
      (void)minisign::decode_base64_text(text);
    }
  }
}

}  // namespace
}  // namespace vy::update
