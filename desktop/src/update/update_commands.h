// The update commands, as the command table calls them. Each runs on a run-time worker and may block.
// They share PendingUpdateState (three parts, each behind its own lock, never two held at once except
// downloading_version then generation) and report to every page with "vy://update-progress".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/states.h"
#include "shell/shell.h"
#include "update/package_download.h"
#include "update/running_install.h"
#include "update/updater.h"

namespace vy::update {

// `UpdateInfo` {version, notes} of a newer release, or null. A manifest without this platform's entry
// is logged and answers null.
Result<shell::Json> check_for_update(shell::App& app);
// Downloads and verifies the newer release's package, reporting "vy://update-progress"; answers null.
Result<shell::Json> download_update(shell::App& app, app::PendingUpdateState& pending);
// Installs the verified package, writes the pending-update marker and restarts; fails with a text when
// the package cannot be had or the installer fails.
Result<shell::Json> install_update(shell::App& app, app::PendingUpdateState& pending);

// What the commands work with besides the app and the state; the commands above use the defaults.
struct UpdateServices {
  Updater* updater = nullptr;
  std::filesystem::path cache_dir;  // state_dir()/update
  DownloadOptions download;
  RunningInstall install;
  // install_update's wait for a running preload of the same version.
  std::chrono::milliseconds wait_step{50};
  std::chrono::milliseconds wait_limit{600'000};
};

Result<shell::Json> check_for_update(shell::App& app, const UpdateServices& services);
Result<shell::Json> download_update(shell::App& app, app::PendingUpdateState& pending, const UpdateServices& services);
Result<shell::Json> install_update(shell::App& app, app::PendingUpdateState& pending, const UpdateServices& services);

// The real updater of the app's configuration: its manifest endpoint and, on this platform, the package
// run as an installer over the running executable's folder (see run_package_installer).
std::unique_ptr<Updater> make_updater(const shell::App& app, const RunningInstall& install, const HttpOptions& http);

// The package spec of a release: the key is plugins.updater.pubkey of the configuration, which must be a
// JSON text, else "更新配置缺少公钥（plugins.updater.pubkey）".
Result<PackageSpec> build_package_spec(const nlohmann::ordered_json& config, const Release& release);

// The payload of "vy://update-progress".
struct UpdateProgress {
  std::string version;
  std::string phase;  // "downloading", "downloaded", "installing" or "failed"
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};
shell::Json update_progress_json(const UpdateProgress& progress);
void emit_update_progress(shell::App& app, const UpdateProgress& progress);

// Lets a report through when none went through in the last `interval`; the first always passes.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ProgressThrottle(std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                            Clock now = std::chrono::steady_clock::now)
      : interval_(interval), now_(std::move(now)) {}
  bool admit();

 private:
  std::chrono::milliseconds interval_;
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace vy::update
