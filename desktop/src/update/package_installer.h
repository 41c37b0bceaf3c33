// The installer launch on this platform. The verified package is copied into a private executable file
// in the cache folder (checked again on the way, so what runs is what was checked, whatever happened to
// the cache file since), then run as
//   <installer> --install-dir <install_dir>
// with no input, and waited for. Exit status 0 is success; otherwise the error text holds the status and
// the installer's last line of output. The file is deleted afterwards either way.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "update/package_cache.h"

namespace vy::update {

// The private copy of the package at `package`, made in bounded chunks in the update cache folder `cache`
// and checked against `spec` as it is written. Errors: "安装程序无法写入：{}", or the signature check's
// texts (the version's cache files then go).
Result<std::filesystem::path> stage_installer(const std::filesystem::path& package, const PackageSpec& spec,
                                              const std::filesystem::path& cache);

// Runs the staged installer over `install_dir`, waits for it and deletes it.
Result<void> run_package_installer(const std::filesystem::path& installer, const std::filesystem::path& install_dir);

}  // namespace vy::update
