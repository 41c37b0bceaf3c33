#include "update/package_cache.h"

#include <system_error>

#include "app/state_dir.h"
#include "os/env.h"
#include "update/file_io.h"
#include "update/minisign.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
         c == '_' || c == '-';
}

// Deletions of cache files: a file that is already gone, or cannot go, changes nothing for the caller.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

Result<void> check_signature(const std::vector<std::uint8_t>& bytes, const PackageSpec& spec) {
  auto key_text = minisign::decode_base64_text(spec.pubkey);
  if (!key_text) return err(key_text.error());
  auto key = minisign::parse_public_key(*key_text);
  if (!key) return err("公钥无法解析：" + key.error());
  auto sig_text = minisign::decode_base64_text(spec.signature);
  if (!sig_text) return err(sig_text.error());
  auto sig = minisign::parse_signature(*sig_text);
  if (!sig) return err("签名无法解析：" + sig.error());
  auto ok = minisign::verify(bytes, *key, *sig);
  if (!ok) return err("更新包签名校验失败：" + ok.error());
  return {};
}

}  // namespace

fs::path update_cache_dir() { return app::state_dir() / "update"; }

bool is_safe_cache_version(std::string_view version) {
  if (version.empty() || version.front() == '.' || version.front() == '+' || version.front() == '_' ||
      version.front() == '-')
    return false;
  for (char c : version)
    if (!is_name_char(c)) return false;
  return version.find("..") == std::string_view::npos;
}

fs::path part_file(const fs::path& cache, const std::string& version) {
  return cache / utf8_path(version + ".part");
}

fs::path ready_file(const fs::path& cache, const std::string& version) {
  return cache / utf8_path(version + ".ready");
}

std::uint64_t cached_package_size(const fs::path& cache, const std::string& version) {
  if (!is_safe_cache_version(version)) return 0;
  std::error_code ec;
  auto size = fs::file_size(ready_file(cache, version), ec);
  if (!ec) return size;
  size = fs::file_size(part_file(cache, version), ec);
  return ec ? 0 : size;
}

void remove_stale_packages(const fs::path& cache, const std::string& version) {
  std::error_code ec;
  fs::directory_iterator it(cache, ec);
  if (ec) return;
  const std::string keep = version + ".";
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::u8string raw = it->path().filename().u8string();
    std::string name(raw.begin(), raw.end());
    if (!os::is_valid_utf8(name)) continue;
    bool cached = name.ends_with(".part") || name.ends_with(".ready");
    if (cached && !name.starts_with(keep)) remove_quietly(it->path());
    if (ec) break;
  }
}

Result<void> verify_package_signature(const std::vector<std::uint8_t>& bytes, const fs::path& cache,
                                      const PackageSpec& spec) {
  auto ok = check_signature(bytes, spec);
  if (!ok && is_safe_cache_version(spec.version)) {
    remove_quietly(part_file(cache, spec.version));
    remove_quietly(ready_file(cache, spec.version));
  }
  return ok;
}

std::optional<std::vector<std::uint8_t>> load_ready_package(const fs::path& cache, const PackageSpec& spec) {
  if (!is_safe_cache_version(spec.version)) return std::nullopt;
  fs::path ready = ready_file(cache, spec.version);
  auto bytes = read_whole_file(ready);
  if (!bytes) return std::nullopt;
  if (!verify_package_signature(*bytes, cache, spec)) {
    remove_quietly(ready);
    return std::nullopt;
  }
  return std::move(bytes).value();
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  File f = open_file(path, "rb");
  if (!f) return err(last_error_text());
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return err(ec.message());
  std::vector<std::uint8_t> bytes;
  bytes.resize(size);
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (got != bytes.size()) {
    if (std::ferror(f.get())) return err(last_error_text());
    bytes.resize(got);  // the file shrank since its size was read
  }
  return bytes;
}

}  // namespace vy::update
