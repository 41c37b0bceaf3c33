/*
 * Decodes minisign keys and signatures and checks data against them with libsodium. The parsers
 * split the text into lines, decode each Base64 line to an exact length and cut it into fields at
 * fixed offsets. StreamVerifier then hashes the data piece by piece, and its finish compares key
 * ids, checks the data's signature and last the one over the trusted comment. verify is the same
 * path with a single piece.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "os/env.h"

namespace vy::update::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only fails when the system has no randomness source, which verification does not use.
    if (sodium_init() < 0) return;
  });
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Strict standard Base64 with padding: every character must belong to the encoding.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  init_sodium();
  // An upper bound for the decoded size, trimmed once the length is known: 56 characters reserve
  // 45 bytes for the 42 of a key line.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character without reporting failure, so the
  // end must also be compared with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    size_t at = end ? static_cast<size_t>(end - text.data()) : 0;
    return err("invalid Base64 at character " + std::to_string(at + 1) + " of " + std::to_string(text.size()));
  }
  out.resize(len);
  return out;
}

// Lines of a decoded file: split at LF, a CR before it dropped, one final empty line (the file's last
// line end) left out.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; empty
  // text gives no lines, and a further blank line at the end counts as one.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The exact length is what lets the callers copy fields at fixed offsets without checks of their
// own. `what` names the line in the error.
template <size_t N>
Result<std::array<std::uint8_t, N>> decode_fixed(std::string_view line, std::string_view what) {
  auto bytes = base64_decode(line);
  if (!bytes) return err(std::string(what) + " is not valid Base64 (" + bytes.error() + ")");
  if (bytes->size() != N)
    return err(std::string(what) + " holds " + std::to_string(bytes->size()) + " bytes instead of " +
               std::to_string(N));
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), bytes->data(), N);
  return out;
}

std::string count_lines(size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

}  // namespace

Result<std::string> decode_base64_text(std::string_view text) {
  // Only the ends are trimmed; white space within the text is still an error.
  auto bytes = base64_decode(trim(text));
  if (!bytes) return err("base64 解码失败：" + bytes.error());
  std::string decoded(bytes->begin(), bytes->end());
  if (!os::is_valid_utf8(decoded)) return err("不是 UTF-8 文本：the decoded bytes are not valid UTF-8");
  return decoded;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 2) return err("expected 2 lines, found " + count_lines(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return err("the first line is not an untrusted comment");
  auto raw = decode_fixed<42>(lines[1], "the key line");
  if (!raw) return err(raw.error());
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return err("unsupported key algorithm");
  PublicKey key;
  // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, so the fields start at 0, 2 and
  // 10.
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() != 4) return err("expected 4 lines, found " + count_lines(lines.size()));
  if (!lines[0].starts_with(kUntrustedPrefix)) return err("the first line is not an untrusted comment");
  auto raw = decode_fixed<74>(lines[1], "the signature line");
  if (!raw) return err(raw.error());
  Signature sig;
  // The case of the second letter alone decides whether the signature covers a hash of the data or
  // the data itself.
  if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
    sig.prehashed = true;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    sig.prehashed = false;
  else
    return err("unsupported signature algorithm");
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (!lines[2].starts_with(kTrustedPrefix)) return err("the third line is not a trusted comment");
  // Kept without its prefix, because the second signature covers only the text after it.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_fixed<64>(lines[3], "the trusted comment signature line");
  if (!global) return err(global.error());
  sig.global_signature = *global;
  return sig;
}

Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key, const Signature& sig) {
  StreamVerifier verifier(key, sig);
  verifier.update(data);
  return verifier.finish();
}

StreamVerifier::StreamVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
  init_sodium();
  restart();
}

void StreamVerifier::restart() {
  // Only the hash that the signature's kind needs is set up. The kind is fixed at construction, so
  // update and finish use the same one.
  fed_ = 0;
  if (signature_.prehashed) {
    crypto_generichash_init(&blake_, nullptr, 0, crypto_generichash_BYTES_MAX);
  } else {
    // Ed25519 hashes R, the public key, then the message.
    crypto_hash_sha512_init(&sha_);
    // Only R, the first half of the signature, is hashed, and it has to go in before any data. A
    // restart therefore feeds this prefix again.
    crypto_hash_sha512_update(&sha_, signature_.signature.data(), 32);
    crypto_hash_sha512_update(&sha_, key_.key.data(), key_.key.size());
  }
}

void StreamVerifier::update(std::span<const std::uint8_t> chunk) {
  fed_ += chunk.size();
  if (signature_.prehashed)
    crypto_generichash_update(&blake_, chunk.data(), chunk.size());
  else
    crypto_hash_sha512_update(&sha_, chunk.data(), chunk.size());
}

namespace {

// Ed25519 verification once SHA-512(R ‖ A ‖ M) is known: [S]B == R + [h]A, cofactorless, with S
// canonical and R a canonical point of the prime-order group (what an honest signer makes), as strict as
// libsodium's own check.
bool ed25519_equation_holds(const std::uint8_t* r_and_s, const std::uint8_t* public_key,
                            const std::uint8_t (&digest)[crypto_hash_sha512_BYTES]) {
  const std::uint8_t* r = r_and_s;
  const std::uint8_t* s = r_and_s + 32;
  // S is widened with zeros to the 64 bytes the reduction takes. A value below the group order L
  // comes back unchanged, while L + 5 comes back as 5 and is refused; otherwise one signature
  // could be written in several ways.
  std::uint8_t wide[64] = {0};
  std::memcpy(wide, s, 32);
  std::uint8_t s_reduced[crypto_core_ed25519_SCALARBYTES];
  crypto_core_ed25519_scalar_reduce(s_reduced, wide);
  if (sodium_memcmp(s_reduced, s, 32) != 0) return false;  // S not below the group order
  if (!crypto_core_ed25519_is_valid_point(r)) return false;

  // h is the 64-byte digest reduced modulo the group order. The sum R + [h]A must then encode to
  // the same bytes as [S]B.
  std::uint8_t h[crypto_core_ed25519_SCALARBYTES];
  crypto_core_ed25519_scalar_reduce(h, digest);
  std::uint8_t sb[crypto_core_ed25519_BYTES], ha[crypto_core_ed25519_BYTES], sum[crypto_core_ed25519_BYTES];
  if (crypto_scalarmult_ed25519_base_noclamp(sb, s) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(ha, h, public_key) != 0) return false;  // also rejects a weak key
  if (crypto_core_ed25519_add(sum, r, ha) != 0) return false;
  return sodium_memcmp(sum, sb, sizeof sb) == 0;
}

}  // namespace

Result<void> StreamVerifier::finish() {
  const Signature& sig = signature_;
  // Compared first, so a package signed with another key gets an error naming both ids. This
  // return leaves the hash and the byte count as they were.
  if (sig.key_id != key_.key_id)
    return err("the signature was made with key " + key_id_text(sig.key_id) + ", the configured key is " +
               key_id_text(key_.key_id));
  bool good;
  if (sig.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&blake_, hash, sizeof hash);
    // For this kind the signed message is the 64-byte hash, not the data.
    good = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key_.key.data()) == 0;
  } else {
    std::uint8_t digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&sha_, digest);
    good = ed25519_equation_holds(sig.signature.data(), key_.key.data(), digest);
  }
  // Also sets bytes_fed back to 0, whatever the verdict, and leaves the verifier ready for new
  // data.
  restart();  // the states above are spent
  if (!good) return err("the package does not match its signature");

  // The signed bytes are the 64 of the file signature followed by the comment, which ties the
  // comment to this signature: one taken from another release does not verify.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key_.key.data()))
    return err("the trusted comment does not match its signature");
  return {};
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::string out;
  char buf[3];
  // Runs from the last byte to the first, as the id is a little-endian number: bytes 01 to 08
  // print as "0807060504030201".
  for (size_t i = key_id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", key_id[i]);
    out += buf;
  }
  return out;
}

}  // namespace vy::update::minisign
