// The update cache: the folder `update` under the state folder, holding the files of one release version
// at a time, "<version>.part" (bytes received so far, from byte 0) and "<version>.ready" (a complete
// package that passed the signature check).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vy::update {

// What a package is checked against and where it comes from.
struct PackageSpec {
  std::string version;    // the release version, as the manifest gives it
  std::string url;        // the package's address
  std::string signature;  // Base64 of the package's minisign signature file
  std::string pubkey;     // Base64 of the trusted minisign public key file
};

// state_dir()/update.
std::filesystem::path update_cache_dir();

// The version names cache files, and it comes from an unsigned manifest: only a plain name of letters,
// digits and ". + _ -" that starts with a letter or digit and holds no "..", so that it can never reach
// outside the cache folder.
bool is_safe_cache_version(std::string_view version);

// "<version>.part" and "<version>.ready" in `cache`; callers check the version first.
std::filesystem::path part_file(const std::filesystem::path& cache, const std::string& version);
std::filesystem::path ready_file(const std::filesystem::path& cache, const std::string& version);

// Size of "<version>.ready" if it can be read, else of "<version>.part", else 0 (also for a version that
// cannot name a cache file).
std::uint64_t cached_package_size(const std::filesystem::path& cache, const std::string& version);

// Deletes the ".part" and ".ready" files of every other version; other files stay. Errors are ignored.
void remove_stale_packages(const std::filesystem::path& cache, const std::string& version);

// Checks `bytes` against the PackageSpec's signature and key. On any failure deletes the version's ".part" and
// then ".ready", and answers the text: "base64 解码失败：{}", "不是 UTF-8 文本：{}", "公钥无法解析：{}",
// "签名无法解析：{}" or "更新包签名校验失败：{}".
Result<void> verify_package_signature(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& cache,
                                      const PackageSpec& spec);

// The bytes of a "<version>.ready" that passes the signature check now; nothing when it is missing,
// unreadable or fails (it is deleted then).
std::optional<std::vector<std::uint8_t>> load_ready_package(const std::filesystem::path& cache,
                                                            const PackageSpec& spec);

// The whole file, or the system's error text.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace vy::update
