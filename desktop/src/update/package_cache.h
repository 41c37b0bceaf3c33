// The update cache: the folder `update` under the state folder, holding the files of one release version
// at a time, "<version>.part" (bytes received so far, from byte 0) and "<version>.ready" (a complete
// package that passed the signature check). Packages stay on the disk: they are checked and copied in
// bounded chunks, never read into memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/result.h"
#include "update/minisign.h"

namespace vy::update {

// What a package is checked against and where it comes from.
struct PackageSpec {
  std::string version;    // the release version, as the manifest gives it
  std::string url;        // the package's address
  std::string signature;  // Base64 of the package's minisign signature file
  std::string pubkey;     // Base64 of the trusted minisign public key file
};

// A verified package in the cache.
struct ReadyPackage {
  std::filesystem::path file;  // "<version>.ready"
  std::uint64_t size = 0;
};

// No package may be larger: an endless body must not fill the disk.
constexpr std::uint64_t kDefaultMaxPackageBytes = std::uint64_t{2} << 30;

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

// Deletes the version's ".part" and then ".ready": what every failed signature check does.
void remove_cached_package(const std::filesystem::path& cache, const std::string& version);

// The checker for a package of `spec`, ready to be fed its bytes: the key and the signature read, and the
// signature made by that key. Errors: "base64 解码失败：{}", "不是 UTF-8 文本：{}", "公钥无法解析：{}",
// "签名无法解析：{}" or "更新包签名校验失败：{}" (another key). Nothing is deleted here.
Result<minisign::StreamVerifier> package_verifier(const PackageSpec& spec);

// Checks `bytes` against the PackageSpec's signature and key. On any failure deletes the version's ".part" and
// then ".ready", and answers one of the texts above.
Result<void> verify_package_signature(std::span<const std::uint8_t> bytes, const std::filesystem::path& cache,
                                      const PackageSpec& spec);

// The same check over the file at `path`, read in bounded chunks (a file that is no regular file, or is
// larger than `max_bytes`, fails as unreadable: "读取临时文件失败：{}"). Answers the size checked.
Result<std::uint64_t> verify_package_file(const std::filesystem::path& path, const std::filesystem::path& cache,
                                          const PackageSpec& spec,
                                          std::uint64_t max_bytes = kDefaultMaxPackageBytes);

// The "<version>.ready" that passes the signature check now; nothing when it is missing, unreadable or
// fails (it is deleted then).
std::optional<ReadyPackage> load_ready_package(const std::filesystem::path& cache, const PackageSpec& spec,
                                               std::uint64_t max_bytes = kDefaultMaxPackageBytes);

}  // namespace vy::update
