// The updater: the release check against the configured manifest and the installer launch. The update
// commands reach both through this interface, so that their sequencing can be tested with a scripted one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "update/http_client.h"
#include "update/release_manifest.h"

namespace vy::update {

class Updater {
 public:
  virtual ~Updater() = default;
  // No newer release, a newer release with this platform's package, or the manifest's missing platform
  // entry; an error text for everything else.
  virtual Result<CheckAnswer> check() = 0;
  // Runs the staged installer, a private checked copy of the package (see stage_installer); answers once
  // it has finished (or failed to start).
  virtual Result<void> install(const std::filesystem::path& installer) = 0;
};

// Runs the staged package as an installer. On Linux the package is an executable (typically a
// self-extracting shell script) that installs the new version over the folder given to it:
//   <installer> --install-dir <folder of the running executable>
// exiting 0 on success. Its standard error is kept for the error text.
using InstallFn = std::function<Result<void>(const std::filesystem::path& installer)>;

// The updater of the configuration: the manifest at plugins.updater.endpoints[0], fetched with `http`
// (its user agent "VYAgent-Desktop/<version>"), compared with `running_version`.
class ManifestUpdater final : public Updater {
 public:
  ManifestUpdater(const nlohmann::ordered_json& config, std::string running_version, HttpOptions http,
                  InstallFn install);
  Result<CheckAnswer> check() override;
  Result<void> install(const std::filesystem::path& installer) override { return install_(installer); }

 private:
  std::optional<std::string> endpoint_;
  std::string running_version_;
  HttpOptions http_;
  InstallFn install_;
};

// "VYAgent-Desktop/0.3.25".
std::string user_agent(const std::string& app_version);

}  // namespace vy::update
