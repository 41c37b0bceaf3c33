/*
 * Names, measures, deletes and verifies the cached files of an update package. Both verify
 * functions get a StreamVerifier from package_verifier, feed it the package and ask finish() for
 * the verdict; a failed signature removes the version's two files. load_ready_package builds on
 * the file variant to decide whether a cached package can be used without a download. No state is
 * kept between calls and no lock is taken here; download_package holds one per cache folder around
 * its calls.
 */
#include "update/package_cache.h"

#include <system_error>

#include "app/state_dir.h"
#include "core/utf8.h"
#include "os/env.h"
#include "os/file_tree.h"
#include "update/file_io.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

// Plain ASCII ranges: separators, colons and the bytes of non-ASCII letters all fail.
bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
         c == '_' || c == '-';
}

// Deletions of cache files: a file that is already gone, or cannot go, changes nothing for the caller.
// Whatever stands under a cache name goes whole (a folder with its content, a link as a link), so that
// nothing planted there can block the name for good.
void remove_quietly(const fs::path& path) { (void)os::remove_tree(path); }

std::string prefixed(const char* prefix, const std::string& reason) { return prefix + reason; }

}  // namespace

fs::path update_cache_dir() { return app::state_dir() / "update"; }

// The empty test comes first because front() needs a character. "0.3.26+b1" passes, "../x" fails
// on its first character, "a/b" on the slash, and "1..2" only at the final search.
bool is_safe_cache_version(std::string_view version) {
  if (version.empty() || version.front() == '.' || version.front() == '+' || version.front() == '_' ||
      version.front() == '-')
    return false;
  for (char c : version)
    if (!is_name_char(c)) return false;
  return version.find("..") == std::string_view::npos;
}

// Joins without a check: an absolute path on the right of `/` would replace `cache` altogether,
// which is why the version must be tested before.
fs::path part_file(const fs::path& cache, const std::string& version) {
  return cache / utf8_to_path(version + ".part");
}

fs::path ready_file(const fs::path& cache, const std::string& version) {
  return cache / utf8_to_path(version + ".ready");
}

std::uint64_t cached_package_size(const fs::path& cache, const std::string& version) {
  if (!is_safe_cache_version(version)) return 0;
  std::error_code ec;
  auto size = fs::file_size(ready_file(cache, version), ec);
  if (!ec) return size;
  size = fs::file_size(part_file(cache, version), ec);
  // On failure file_size answers the largest value, not 0, so `ec` decides.
  return ec ? 0 : size;
}

void remove_stale_packages(const fs::path& cache, const std::string& version) {
  std::error_code ec;
  fs::directory_iterator it(cache, ec);
  if (ec) return;
  // The dot ends the version: while 0.3.2 is kept, "0.3.26.part" does not start with "0.3.2." and
  // goes.
  const std::string keep = version + ".";
  // increment(ec) reports a listing error where ++ would throw; the iterator then equals the end
  // and the loop stops.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::u8string raw = it->path().filename().u8string();
    std::string name(raw.begin(), raw.end());
    if (!os::is_valid_utf8(name)) continue;
    bool cached = name.ends_with(".part") || name.ends_with(".ready");
    if (cached && !name.starts_with(keep)) remove_quietly(it->path());
    if (ec) break;
  }
}

void remove_cached_package(const fs::path& cache, const std::string& version) {
  // The verify functions pass spec.version on unchecked, so this test keeps a refusal from
  // deleting outside the cache.
  if (!is_safe_cache_version(version)) return;
  remove_quietly(part_file(cache, version));
  remove_quietly(ready_file(cache, version));
}

// The key is read before the signature, so when both are bad the key's error is told. Base64
// errors go out as they are, while parser errors get a prefix naming the part at fault.
Result<minisign::StreamVerifier> package_verifier(const PackageSpec& spec) {
  auto key_text = minisign::decode_base64_text(spec.pubkey);
  if (!key_text) return err(key_text.error());
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return err(prefixed("公钥无法解析：", key.error()));
  auto sig_text = minisign::decode_base64_text(spec.signature);
  if (!sig_text) return err(sig_text.error());
  auto sig = minisign::parse_signature(*sig_text);
  if (!sig) return err(prefixed("签名无法解析：", sig.error()));
  // Made by another key: no byte of the package can change that, so it is known before any is fetched.
  if (sig->key_id != key->key_id)
    return err("更新包签名校验失败：the signature was made with key " + minisign::key_id_text(sig->key_id) +
               ", the configured key is " + minisign::key_id_text(key->key_id));
  return minisign::StreamVerifier(*key, *sig);
}

Result<void> verify_package_signature(std::span<const std::uint8_t> bytes, const fs::path& cache,
                                      const PackageSpec& spec) {
  auto verifier = package_verifier(spec);
  if (!verifier) {
    // Happens even when just the key or signature text is bad and no byte was looked at.
    remove_cached_package(cache, spec.version);
    return err(verifier.error());
  }
  verifier->update(bytes);
  auto ok = verifier->finish();
  if (!ok) {
    remove_cached_package(cache, spec.version);
    return err(prefixed("更新包签名校验失败：", ok.error()));
  }
  return {};
}

Result<std::uint64_t> verify_package_file(const fs::path& path, const fs::path& cache, const PackageSpec& spec,
                                          std::uint64_t max_bytes) {
  auto verifier = package_verifier(spec);
  if (!verifier) {
    remove_cached_package(cache, spec.version);
    return err(verifier.error());
  }
  auto size = read_in_chunks(path, max_bytes, [&](std::span<const std::uint8_t> chunk) { verifier->update(chunk); });
  // A read error says nothing about the signature, so the cache files stay; load_ready_package
  // deletes its unreadable file itself.
  if (!size) return err(prefixed("读取临时文件失败：", size.error()));
  auto ok = verifier->finish();
  if (!ok) {
    remove_cached_package(cache, spec.version);
    return err(prefixed("更新包签名校验失败：", ok.error()));
  }
  return *size;
}

std::optional<ReadyPackage> load_ready_package(const fs::path& cache, const PackageSpec& spec,
                                               std::uint64_t max_bytes) {
  if (!is_safe_cache_version(spec.version)) return std::nullopt;
  fs::path ready = ready_file(cache, spec.version);
  // Returning before the check leaves a ".part" untouched, for download_package to resume.
  if (auto kind = os::entry_kind(ready); !kind || *kind == os::EntryKind::Missing) return std::nullopt;
  auto size = verify_package_file(ready, cache, spec, max_bytes);
  if (!size) {
    // After a failed signature both files are already gone and this finds nothing; after a read
    // error it removes ".ready" and the ".part" survives.
    remove_quietly(ready);  // unreadable (a link, a FIFO, too large) or failed: of no use
    return std::nullopt;
  }
  return ReadyPackage{ready, *size};
}

}  // namespace vy::update
