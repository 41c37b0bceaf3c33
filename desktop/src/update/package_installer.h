// The installer launch on this platform. The package is an executable installer; it is written to a
// private file in `work_dir`, run as
//   <package> --install-dir <install_dir>
// with no input, and waited for. Exit status 0 is success; otherwise the error text holds the status and
// the installer's last line of output. The file is deleted afterwards either way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/result.h"

namespace vy::update {

Result<void> run_package_installer(const std::vector<std::uint8_t>& package, const std::filesystem::path& work_dir,
                                   const std::filesystem::path& install_dir);

}  // namespace vy::update
