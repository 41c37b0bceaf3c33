/*
 * Finds, fetches and installs a newer release for the pages. The commands called without services
 * build them from the running app and hand over to the overloads that take them, so the same logic
 * can run on substitutes. Download and install both begin with a fresh check, whose version
 * decides what may be reused. A preload claims its version in PendingUpdateState, downloads,
 * stores the package and only then gives up the claim; an install takes that package, waits for a
 * running preload or downloads by itself, then writes the marker, runs a staged copy and restarts.
 */
#include "update/update_commands.h"

#include <thread>
#include <variant>

#include "app/desktop_log.h"
#include "update/package_installer.h"
#include "update/pending_marker.h"

namespace vy::update {
namespace {

constexpr const char* kProgressEvent = "vy://update-progress";

std::string join(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
  return out;
}

// The release the download and the install work on; "no update available", the missing platform entry
// and every other check failure are errors for them.
Result<Release> offered_release(Updater& updater) {
  auto answer = updater.check();
  if (!answer) return err(answer.error());
  if (std::holds_alternative<NoUpdate>(*answer)) return err("no update available");
  if (auto* missing = std::get_if<MissingPlatformEntry>(&*answer)) return err(missing->message);
  return std::get<Release>(std::move(*answer));
}

void emit(shell::App& app, const std::string& version, const char* phase, std::uint64_t downloaded,
          std::optional<std::uint64_t> total) {
  emit_update_progress(app, UpdateProgress{version, phase, downloaded, total});
}

// The real services, and the updater they point to.
struct DefaultServices {
  // Held by pointer so that the updater keeps its address when the struct is returned;
  // services.updater points at that object and is valid only while this struct lives.
  std::unique_ptr<Updater> updater;
  UpdateServices services;
};

DefaultServices default_services(shell::App& app) {
  DefaultServices d;
  d.services.install = running_install();
  d.services.cache_dir = update_cache_dir();
  // The user agent and stop token are set before make_updater, which builds the updater from these
  // HTTP options as they stand at that point.
  d.services.download.http.user_agent = user_agent(app.context().package.version);
  d.services.download.http.stop = app.runtime().stop_token();
  d.updater = make_updater(app, d.services.install, d.services.download.http);
  d.services.updater = d.updater.get();
  return d;
}

std::optional<ReadyPackage> take_ready_package(app::PendingUpdateState& pending, const std::string& version) {
  std::lock_guard lock(pending.ready_mu);
  // Moving out of an optional leaves it engaged with a moved-from value, so it has to be reset
  // before the lock goes.
  auto taken = std::move(pending.ready_package);
  pending.ready_package.reset();
  if (taken && taken->version == version) return ReadyPackage{taken->file, taken->size};
  return std::nullopt;  // a package of another version is dropped
}

// The staged installer run by the updater; the private copy goes afterwards whatever the outcome.
Result<void> stage_and_install(Updater& updater, const ReadyPackage& package, const PackageSpec& spec,
                               const std::filesystem::path& cache) {
  auto staged = stage_installer(package.file, spec, cache);
  if (!staged) return err(staged.error());
  auto installed = updater.install(*staged);
  std::error_code ec;
  // The error_code form does not throw, so a copy that cannot be removed does not hide the
  // installer's result.
  std::filesystem::remove(*staged, ec);
  return installed;
}

bool is_downloading(app::PendingUpdateState& pending, const std::string& version) {
  std::lock_guard lock(pending.downloading_mu);
  return pending.downloading_version == version;
}

void clear_downloading(app::PendingUpdateState& pending) {
  std::lock_guard lock(pending.downloading_mu);
  pending.downloading_version.reset();
}

}  // namespace

bool ProgressThrottle::admit() {
  auto now = now_();
  // last_ moves only when a report passes, so refused ones do not push the next one back. With 100
  // ms and a pass at 0, a report at 99 is refused and one at 100 passes.
  if (last_ && now - *last_ < interval_) return false;
  last_ = now;
  return true;
}

shell::Json update_progress_json(const UpdateProgress& p) {
  shell::Json total = p.total ? shell::Json(*p.total) : shell::Json(nullptr);
  return shell::Json{{"version", p.version}, {"phase", p.phase}, {"downloaded", p.downloaded}, {"total", total}};
}

void emit_update_progress(shell::App& app, const UpdateProgress& progress) {
  // A page that cannot be reached misses the event; the update goes on.
  try {
    app.emit(kProgressEvent, update_progress_json(progress));
  } catch (...) {
  }
}

Result<PackageSpec> build_package_spec(const nlohmann::ordered_json& config, const Release& release) {
  // Each level is looked up and its type checked before the next is read, so an absent section and
  // a key that is a number, such as 42, both end in this one error.
  const Error missing = err("更新配置缺少公钥（plugins.updater.pubkey）");
  auto plugins = config.find("plugins");
  if (plugins == config.end() || !plugins->is_object()) return missing;
  auto updater = plugins->find("updater");
  if (updater == plugins->end() || !updater->is_object()) return missing;
  auto pubkey = updater->find("pubkey");
  if (pubkey == updater->end() || !pubkey->is_string()) return missing;
  return PackageSpec{release.version, release.url, release.signature, pubkey->get<std::string>()};
}

std::unique_ptr<Updater> make_updater(const shell::App& app, const RunningInstall& install, const HttpOptions& http) {
  // Copied into the closure, because the updater can outlive `install`. An unknown folder is an
  // error only when the installer is run, not when the updater is made.
  auto exe_dir = install.exe_dir;
  InstallFn run = [exe_dir](const std::filesystem::path& installer) -> Result<void> {
    if (!exe_dir) return err("无法确定安装目录：the running executable's folder is unknown");
    return run_package_installer(installer, *exe_dir);
  };
  return std::make_unique<ManifestUpdater>(app.context().config, app.context().package.version, http,
                                           std::move(run));
}

Result<shell::Json> check_for_update(shell::App& app) {
  auto d = default_services(app);
  return check_for_update(app, d.services);
}

Result<shell::Json> download_update(shell::App& app, app::PendingUpdateState& pending) {
  auto d = default_services(app);
  return download_update(app, pending, d.services);
}

Result<shell::Json> install_update(shell::App& app, app::PendingUpdateState& pending) {
  auto d = default_services(app);
  return install_update(app, pending, d.services);
}

Result<shell::Json> check_for_update(shell::App&, const UpdateServices& s) {
  auto answer = s.updater->check();
  if (!answer) return err(answer.error());
  // Here a manifest without this platform counts as no update, while offered_release makes it an
  // error for the other two commands.
  if (auto* missing = std::get_if<MissingPlatformEntry>(&*answer)) {
    app::log_line("updater: 清单没有平台条目 " + join(missing->keys) + " —— 视为当前平台暂无更新");
    return shell::Json(nullptr);
  }
  if (auto* release = std::get_if<Release>(&*answer))
    return shell::Json{{"version", release->version}, {"notes", release->notes.value_or("")}};
  return shell::Json(nullptr);
}

Result<shell::Json> download_update(shell::App& app, app::PendingUpdateState& pending, const UpdateServices& s) {
  auto release = offered_release(*s.updater);
  if (!release) return err(release.error());
  const std::string version = release->version;

  std::optional<std::uint64_t> ready_length;
  {
    std::lock_guard lock(pending.ready_mu);
    if (pending.ready_package && pending.ready_package->version == version)
      ready_length = pending.ready_package->size;
  }
  if (ready_length) {
    emit(app, version, "downloaded", *ready_length, *ready_length);
    return shell::Json(nullptr);
  }

  std::uint64_t generation;
  {
    // The version is claimed and the generation read while downloading_mu is held. A clear that
    // takes this claim away and then counts up can only raise the number after it was read here,
    // so the comparison at the end sees it.
    std::unique_lock downloading(pending.downloading_mu);
    if (pending.downloading_version == version) return shell::Json(nullptr);  // that download is running
    pending.downloading_version = version;
    std::unique_lock gen(pending.generation_mu);
    generation = pending.generation;
    downloading.unlock();
  }

  emit(app, version, "downloading", 0, std::nullopt);
  ProgressThrottle throttle;
  ProgressFn on_download_progress = [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (throttle.admit()) emit(app, version, "downloading", downloaded, total);
  };
  auto spec = build_package_spec(app.context().config, *release);
  // A spec that could not be built becomes a failed package, so that both kinds of failure go
  // through the one cleanup below.
  Result<ReadyPackage> package = spec ? download_package(s.cache_dir, *spec, on_download_progress, s.download)
                                      : Result<ReadyPackage>(err(spec.error()));
  if (!package) {
    // The claim goes before the event, so a page that retries on "failed" is not turned away as
    // already running.
    clear_downloading(pending);
    emit(app, version, "failed", 0, std::nullopt);
    return err(package.error());
  }

  std::uint64_t length = package->size;
  // The throttle may have held back the last chunk's report, so the full size is sent here in any
  // case.
  emit(app, version, "downloaded", length, length);
  {
    std::lock_guard gen(pending.generation_mu);
    // A clear_pending_update while this ran means the user put the update off: keep nothing.
    if (pending.generation == generation) {
      std::lock_guard ready(pending.ready_mu);
      pending.ready_package = app::PendingUpdateState::ReadyPackage{version, package->file, package->size};
    }
  }
  // Released after the package is stored: a waiting install_update looks for the package as soon
  // as the claim is gone.
  clear_downloading(pending);
  return shell::Json(nullptr);
}

Result<shell::Json> install_update(shell::App& app, app::PendingUpdateState& pending, const UpdateServices& s) {
  auto release = offered_release(*s.updater);
  if (!release) return err(release.error());
  const std::string version = release->version;

  // Built before the package is taken, so a missing key leaves a ready package in the state and
  // sends no event.
  auto spec = build_package_spec(app.context().config, *release);
  if (!spec) return err(spec.error());
  const std::stop_token& stop = s.download.http.stop;

  std::optional<ReadyPackage> package = take_ready_package(pending, version);
  if (!package) {
    // A preload of this version may be about to finish: wait for it rather than fetch the package twice.
    auto deadline = std::chrono::steady_clock::now() + s.wait_limit;
    // The wait ends when the claim goes, whether the preload succeeded or not, or at the deadline;
    // without a package the code below downloads by itself. The defaults of 50 ms and 600000 ms
    // allow about 12000 looks.
    while (is_downloading(pending, version) && std::chrono::steady_clock::now() < deadline) {
      if (stop.stop_requested()) return err("cancelled: the program is quitting");
      std::this_thread::sleep_for(s.wait_step);
    }
    package = take_ready_package(pending, version);
  }
  if (!package) {
    // Starts from what the cache already holds: with 100000 bytes kept from an earlier try, the
    // first event says 100000 and not 0.
    emit(app, version, "downloading", cached_package_size(s.cache_dir, version), std::nullopt);
    ProgressFn on_install_download_progress = [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
      emit(app, version, "downloading", downloaded, total);
    };
    auto fetched = download_package(s.cache_dir, *spec, on_install_download_progress, s.download);
    if (!fetched) return err(fetched.error());
    package = std::move(fetched).value();
    emit(app, version, "downloaded", package->size, package->size);
  }

  emit(app, version, "installing", package->size, package->size);
  app::log_line("installing update: " + app.context().package.version + " -> " + version +
                " (install_dir=" + debug_form(s.install.exe_dir) + ")");
  // On disk before the installer starts, so it is there even if the program ends during the
  // install; a failure reported back removes it again.
  write_pending_update(version, s.install, std::chrono::system_clock::now());
  auto installed = stage_and_install(*s.updater, *package, *spec, s.cache_dir);
  if (!installed) {
    remove_pending_update();
    app::log_line("update install failed: " + installed.error());
    return err(installed.error());
  }
  // The version becomes part of a file name, so the path to delete is built only for a version
  // that passes this check.
  if (is_safe_cache_version(version)) {
    std::error_code ec;
    std::filesystem::remove(ready_file(s.cache_dir, version), ec);
  }
  app.restart();
  return shell::Json(nullptr);
}

}  // namespace vy::update
