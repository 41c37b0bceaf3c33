// Reading and checking minisign keys and signatures (Ed25519), the format update packages are signed in.
//
// Public key file: "untrusted comment: <text>" then one Base64 line of 42 bytes: the algorithm "Ed", the
// key id (8 bytes) and the Ed25519 public key (32 bytes).
// Signature file: four lines:
//   untrusted comment: <text>
//   Base64 of 74 bytes: algorithm ("ED": Ed25519 over the BLAKE2b-512 hash of the file, the default of
//                       current tools; "Ed": legacy, Ed25519 over the file itself), key id, signature
//   trusted comment: <text>
//   Base64 of 64 bytes: Ed25519 signature over the file signature followed by the trusted comment
// Both files may end with a line feed; CR LF line ends are read too.
//
// These parsers take outside input (the release manifest) and never crash on any text; they are fuzzed.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vy::update::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The configured key and the manifest's signature travel as the Base64 of a whole minisign file. Trims
// white space at both ends, decodes standard padded Base64 and requires UTF-8. Errors:
// "base64 解码失败：{}" and "不是 UTF-8 文本：{}".
Result<std::string> decode_base64_text(std::string_view text);

// The decoded files. Errors are the bare reason; the caller adds its own prefix.
Result<PublicKey> parse_public_key(std::string_view text);
Result<Signature> parse_signature(std::string_view text);

// Checks the key id, the signature over `data` (prehashed or legacy) and the signature over the trusted
// comment. The error is the bare reason.
Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key, const Signature& signature);

// The same check over data that arrives in pieces, in order, so that a package of any size is checked
// without being held in memory: BLAKE2b-512 for the prehashed kind; for the legacy kind the SHA-512 that
// Ed25519 computes over the message, with the group equation checked from libsodium's primitives.
class StreamVerifier {
 public:
  StreamVerifier(const PublicKey& key, const Signature& signature);
  // Forgets the data fed so far (a transfer that starts again from byte 0).
  void restart();
  void update(std::span<const std::uint8_t> chunk);
  // The verdict over everything fed since the start or the last restart; as verify's errors.
  Result<void> finish();
  std::uint64_t bytes_fed() const { return fed_; }

 private:
  PublicKey key_;
  Signature signature_;
  crypto_generichash_state blake_;
  crypto_hash_sha512_state sha_;
  std::uint64_t fed_ = 0;
};

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace vy::update::minisign
