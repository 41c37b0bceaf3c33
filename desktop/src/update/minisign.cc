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
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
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
  if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
    sig.prehashed = true;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    sig.prehashed = false;
  else
    return err("unsupported signature algorithm");
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (!lines[2].starts_with(kTrustedPrefix)) return err("the third line is not a trusted comment");
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_fixed<64>(lines[3], "the trusted comment signature line");
  if (!global) return err(global.error());
  sig.global_signature = *global;
  return sig;
}

Result<void> verify(std::span<const std::uint8_t> data, const PublicKey& key, const Signature& sig) {
  init_sodium();
  if (sig.key_id != key.key_id)
    return err("the signature was made with key " + key_id_text(sig.key_id) + ", the configured key is " +
               key_id_text(key.key_id));
  int bad;
  if (sig.prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (bad) return err("the package does not match its signature");

  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()))
    return err("the trusted comment does not match its signature");
  return {};
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  std::string out;
  char buf[3];
  for (size_t i = key_id.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%02X", key_id[i]);
    out += buf;
  }
  return out;
}

}  // namespace vy::update::minisign
