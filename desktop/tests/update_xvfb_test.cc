// The real web app's update dialog in the real program's start-up on a virtual display, against a loopback
// update server with a release signed in the test (`minisign`): the tray's "check for updates" offers the
// release, its preload shows progress, "Update now" runs the package as the installer and restarts, and
// the program started again as the new version says once that the update is installed. A package whose
// bytes do not match its signature is refused and nothing is installed. Quitting while the package
// downloads ends the program's process promptly and cancels the transfer. With no update server to reach,
// the tray's check says it failed as the menu's own check does.
//
// The program's configuration names the update address and the release key; a shell wrapper gives the
// program the test's server and key in their place, and, after the restart, the version the installer put
// in place. The restart itself is observed as what install_update asks of the app (the test's process is
// not replaced): the next run of the program with the same folders is the restarted program.
// Screenshots of the dialogs go to <build>/test-results/update/.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <functional>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/startup/run.h"
#include "app/startup/setup.h"
#include "app/states.h"
#include "commands/command_table.h"
#include "config/app_context.h"
#include "config/catalogue.h"
#include "core/build_paths.h"
#include "shell/gtk/gtk_shell.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "update/release_manifest.h"
#include "update/test_http_server.h"
#include "update/test_signing.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using update::testing::MinisignKey;
using update::testing::Misbehaviour;
using update::testing::TestHttpServer;
using Clock = std::chrono::steady_clock;

constexpr const char* kManifestPath = "/downloads/vyagent/desktop/latest.json";
constexpr const char* kPackagePath = "/packages/vyagent-0.3.26-linux.run";
constexpr const char* kNewVersion = "0.3.26";
// What the test hands to a program run in a process of its own (the restarted one, or one that quits).
constexpr const char* kRestartRootEnv = "VY_UPDATE_XVFB_ROOT";
constexpr const char* kRestartEndpointEnv = "VY_UPDATE_XVFB_ENDPOINT";
constexpr const char* kRestartPubkeyEnv = "VY_UPDATE_XVFB_PUBKEY";

// Shared by the probes: the dialog and its parts, found by their classes (the page's language may vary).
const char* kDialogHelpers = R"JS(
const s = window.__VY_SHELL__;
const out = {};
const dialog = () => document.querySelector('.update-dialog');
const text = (el) => (el ? el.textContent : '');
const report = (extra) => s.invoke('report', Object.assign(out, extra || {}));
// Before a screenshot: the dialog's entrance and the bar's width have finished moving and been painted.
const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
async function settled() {
  await until('still animations', () => document.getAnimations().every((a) =>
    a.effect.getComputedTiming().iterations === Infinity || a.playState !== 'running'));
  await frame();
  await frame();
}
// The web process's frame reaches the window a moment after it is drawn; the pause is for the picture
// only, no check depends on it.
const snap = async (name) => { await settled(); await sleep(300); await s.invoke('snap', { name }); };
const warnings = [];
const warn = console.warn.bind(console);
console.warn = (...args) => { warnings.push(args.map(String).join(' ')); warn(...args); };
)JS";

// First life, version 0.3.25: the tray's check, the held preload, then Update now.
const char* kInstallProbe = R"JS(
try {
  await until('the app', () => document.querySelector('[data-page]'));
  await s.invoke('tray_check_update');
  const offered = await until('the offered release', () => dialog() && dialog().querySelector('.modal-actions .btn-primary') && dialog());
  out.offered = text(offered.querySelector('.modal-hint'));
  out.notes = text(offered.querySelector('.update-notes'));
  // The server holds the package halfway: the bar shows a share of a known size.
  const bar = await until('download progress', () => {
    const track = dialog() && dialog().querySelector('.update-progress-track');
    return track && track.getAttribute('aria-valuenow') !== null && track;
  });
  out.progressLabel = text(dialog().querySelector('.update-progress-meta'));
  out.progressValue = bar.getAttribute('aria-valuenow');
  await snap('offered-downloading');
  await s.invoke('release_package');
  await until('the package downloaded', () => dialog() && dialog().querySelector('.update-progress-track')?.getAttribute('aria-valuenow') === '100');
  out.downloadedLabel = text(dialog().querySelector('.update-progress-meta'));
  await snap('offered-downloaded');
  await report();
  // The install ends this run: the program restarts (the screen is taken as it does).
  click(dialog().querySelector('.modal-actions .btn-primary'));
} catch (e) {
  await report({ error: String(e && e.message ? e.message : e), warnings });
}
)JS";

// Second life, the new version: the installed message once, and not again after a reload.
const char* kRestartedProbe = R"JS(
try {
  if (!sessionStorage.getItem('probe.reloaded')) {
    const done = await until('the installed message', () => dialog());
    out.version = await s.invoke('app_version');
    out.message = text(done.querySelector('.modal-hint'));
    out.recordAfter = localStorage.getItem('vyagent.update.installed');
    await snap('installed');
    click(done.querySelector('.modal-actions .btn'));
    await until('the message closed', () => !dialog());
    await s.invoke('report', out);
    sessionStorage.setItem('probe.reloaded', '1');
    location.reload();
  } else {
    await until('the app', () => document.querySelector('[data-page]'));
    // The dialog decides on the running version's answer; once that has come, it has decided.
    await s.invoke('app_version');
    await sleep(0);
    await s.invoke('report', { dialogAfterReload: !!dialog(), done: true });
  }
} catch (e) {
  await s.invoke('report', { error: String(e && e.message ? e.message : e) });
}
)JS";

// A corrupted package: the preload fails, and so does Update now.
const char* kRefusedProbe = R"JS(
try {
  await until('the app', () => document.querySelector('[data-page]'));
  await s.invoke('tray_check_update');
  await until('the offered release', () => dialog() && dialog().querySelector('.modal-actions .btn-primary'));
  const failedPreload = await until('the failed preload', () => dialog() && dialog().querySelector('.update-error'));
  out.preloadAlert = text(failedPreload);
  await snap('preload-refused');
  click(dialog().querySelector('.modal-actions .btn-primary'));
  // The dialog logs the install's failure as it takes it in; then the offer is back with the failure.
  await until('the install failure', () => warnings.some((w) => w.startsWith('[update] 安装失败')));
  await until('the offer back', () => dialog() && dialog().querySelector('.modal-actions .btn-primary:not(:disabled)'));
  out.alerts = [...dialog().querySelectorAll('[role="alert"]')].map(text);
  out.installedRecord = localStorage.getItem('vyagent.update.installed');
  out.warnings = warnings.filter((w) => w.startsWith('[update]'));
  await snap('refused');
  await report({ done: true });
} catch (e) {
  await report({ error: String(e && e.message ? e.message : e), warnings });
}
)JS";

// A download held halfway by the server: once its progress shows, the tray's "Quit".
const char* kQuitProbe = R"JS(
try {
  await until('the app', () => document.querySelector('[data-page]'));
  await s.invoke('tray_check_update');
  await until('download progress', () => {
    const track = dialog() && dialog().querySelector('.update-progress-track');
    return track && track.getAttribute('aria-valuenow') !== null;
  });
  await report({ downloading: true });
  await s.invoke('tray_quit');
} catch (e) {
  await report({ error: String(e && e.message ? e.message : e), warnings });
}
)JS";

// No update server to reach: the tray's check says it failed, in the same words as the check of the app's
// own menu.
const char* kOfflineProbe = R"JS(
try {
  await until('the app', () => document.querySelector('[data-page]'));
  await s.invoke('tray_check_update');
  const failed = await until('the tray check\'s answer', () => dialog() && dialog().querySelector('[role="alert"]'));
  out.trayAnswer = text(failed);
  out.trayTitle = text(dialog().querySelector('.cq-modal-title'));
  await snap('offline-tray-check');
  click(dialog().querySelector('.modal-actions .btn'));
  await until('the answer closed', () => !dialog());
  // The menu's own check.
  click(await until('the settings menu button', () => document.querySelector('.guest-menu [aria-haspopup="menu"]')));
  const check = await until('the menu\'s check', () => [...document.querySelectorAll('.about-updates button.menu-item')][0]);
  click(check);
  out.menuAnswer = text(await until('the menu check\'s answer', () => document.querySelector('.about-updates [role="alert"]')));
  await snap('offline-menu-check');
  out.warnings = warnings.filter((w) => w.startsWith('[update]'));
  await report({ done: true });
} catch (e) {
  await report({ error: String(e && e.message ? e.message : e), warnings });
}
)JS";

// The program's shell with the test's update server, release key and (after an install) running version
// in the configuration; everything else is the real GTK shell.
class UpdateWorldShell final : public shell::Shell {
 public:
  UpdateWorldShell(std::unique_ptr<shell::Shell> inner, std::string endpoint, std::string pubkey,
                   std::optional<std::string> version)
      : inner_(std::move(inner)), endpoint_(std::move(endpoint)), pubkey_(std::move(pubkey)), version_(std::move(version)) {}

  Result<void> build(shell::Builder builder, std::shared_ptr<const config::AppContext> context) override {
    auto ours = std::make_shared<config::AppContext>(*context);
    ours->config["plugins"]["updater"]["endpoints"] = Json::array({endpoint_});
    ours->config["plugins"]["updater"]["pubkey"] = pubkey_;
    if (version_) {
      ours->config["version"] = *version_;
      ours->package.version = *version_;
    }
    return inner_->build(std::move(builder), std::move(ours));
  }
  int run(shell::RunEventHandler on_run_event) override { return inner_->run(std::move(on_run_event)); }

 private:
  std::unique_ptr<shell::Shell> inner_;
  std::string endpoint_, pubkey_;
  std::optional<std::string> version_;
};

// The app as install_update sees it: everything is the real app's, except that the restart it asks for
// is recorded and ends this run instead of replacing the test's process.
class RestartRecorder final : public shell::App {
 public:
  explicit RestartRecorder(shell::App& real, std::function<void()> on_restart)
      : real_(real), on_restart_(std::move(on_restart)) {
    states().manage(real.states().get<app::PendingUpdateState>());
  }
  const config::AppContext& context() const override { return real_.context(); }
  vy::Runtime& runtime() override { return real_.runtime(); }
  Result<shell::Window*> create_window(shell::WindowSettings s) override { return real_.create_window(std::move(s)); }
  shell::Window* window(const std::string& label) override { return real_.window(label); }
  void emit(const std::string& e, const Json& p) override { real_.emit(e, p); }
  void emit_to(const std::string& l, const std::string& e, const Json& p) override { real_.emit_to(l, e, p); }
  void post_to_main(std::function<void()> fn) override { real_.post_to_main(std::move(fn)); }
  void exit(int code) override { real_.exit(code); }
  std::optional<std::string> resource_dir() override { return real_.resource_dir(); }
  void restart() override { on_restart_(); }
  Result<shell::Tray*> create_tray(shell::TraySettings s) override { return real_.create_tray(std::move(s)); }
  shell::Tray* tray() override { return real_.tray(); }
  std::vector<shell::Monitor> monitors() override { return real_.monitors(); }
  std::optional<shell::Monitor> primary_monitor() override { return real_.primary_monitor(); }
  std::optional<shell::Monitor> monitor_at(shell::Point p) override { return real_.monitor_at(p); }
  std::optional<shell::Point> cursor_position() override { return real_.cursor_position(); }
  shell::Autostart& autostart() override { return real_.autostart(); }
  Result<bool> notify(const std::string& t, const std::string& b) override { return real_.notify(t, b); }
  void pick_folder(std::function<void(std::optional<std::string>)> done) override { real_.pick_folder(std::move(done)); }
  void save_file(const std::string& n, std::function<void(std::optional<std::string>)> done) override {
    real_.save_file(n, std::move(done));
  }
  void clipboard_files(std::function<void(std::vector<std::string>)> done) override {
    real_.clipboard_files(std::move(done));
  }

 private:
  shell::App& real_;
  std::function<void()> on_restart_;
};

// The installer package: a script that records what it installed where it was asked to, padded to a size
// that takes a few chunks to download.
std::string make_package(const fs::path& installed_dir) {
  std::string script = "#!/bin/sh\n";
  script += "printf '%s' " + update::testing::shell_quote(kNewVersion) + " > " +
            update::testing::shell_quote((installed_dir / "version").string()) + "\n";
  script += "printf '%s\\n' \"$@\" > " + update::testing::shell_quote((installed_dir / "args").string()) + "\n";
  script += "exit 0\n";
  std::string line(99, 'x');
  line += '\n';
  while (script.size() < 1'500'000) script += line;
  script.resize(1'500'000);  // 1,465 KB as the dialog writes it
  script.back() = '\n';
  return script;
}

// Where a run of the program finds its update server and key, and what it lets go of a held transfer.
struct Place {
  fs::path root;
  std::string endpoint;
  std::string pubkey;
  std::function<void()> release_package = [] {};
};

struct World {
  fs::path root;
  fs::path shots;
  TestHttpServer server;
  std::optional<MinisignKey> key;
  std::string package;

  explicit World(const std::string& name)
      : root(test_support::private_world(name)), shots(fs::path(build_paths::kShotsDir)) {
    fs::create_directories(root / "keys");
    fs::create_directories(root / "installed");
    key.emplace(root / "keys", "release");
    package = make_package(root / "installed");
    Json manifest = {{"version", kNewVersion},
                     {"notes", "修复若干问题\n- 下载可续传"},
                     {"platforms",
                      {{update::platform_key(), {{"url", server.url(kPackagePath)}, {"signature", key->sign(package)}}}}}};
    server.serve(kManifestPath, manifest.dump());
    server.serve(kPackagePath, package);
  }

  Place place() {
    return Place{root, server.url(kManifestPath), key->pubkey_base64(), [this] { server.release_hold(); }};
  }
};

struct Life {
  Json report = Json::object();
  int code = -1;
  bool timed_out = false;
  bool restarted = false;
  // When the probe chose the tray's "Quit" (steady clock, which all processes here share), and what the
  // page's download_update call was answered with.
  std::optional<Clock::time_point> quit_at;
  std::optional<std::string> download_answer;
};

// One run of the program in the world: the probe's reports merge into `report`; the run ends when the
// probe says done, when install_update restarts, or at the watchdog.
Life run_program(const Place& world, const std::string& probe, std::optional<std::string> version) {
  const fs::path shots = build_paths::kShotsDir;
  Life life;
  std::mutex mu;
  std::atomic<bool> timed_out = false;
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "update-probe", std::string(kDialogHelpers) + probe);

  app::SetupServices services;
  // A node that is there but answers nothing: the page renders its frame, the update dialog sits beside it.
  services.ensure_local_node = [&](const std::string&, std::stop_token) {
    node::NodeConnection c;
    c.http = "http://127.0.0.1:9";
    c.data_dir = (world.root / "node").string();
    c.tenant_key = "tenant-key";
    c.admin_key = "admin-key";
    return c;
  };
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    test_support::start_watchdog(app, timed_out, test_support::kSceneHangCap);
    return real_start_position(app, prefs);
  };
  std::unique_ptr<RestartRecorder> recorder;
  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    const auto& name = call.name;
    if (name == "tray_check_update") {
      // What the tray's "check for updates" item does.
      app.post_to_main([&app, respond = std::move(respond)]() mutable {
        app::on_tray_menu_event(app, "check_update", [](shell::App&, bool) {});
        respond(Json(nullptr));
      });
    } else if (name == "tray_quit") {
      // What the tray's "Quit" item does; the page is gone before it could hear an answer.
      app.post_to_main([&app, &life, &mu] {
        {
          std::lock_guard lock(mu);
          life.quit_at = Clock::now();
        }
        app::on_tray_menu_event(app, "quit", [](shell::App&, bool) {});
      });
      respond(Json(nullptr));
    } else if (name == "download_update") {
      respond = [&life, &mu, respond = std::move(respond)](Result<Json> r) {
        {
          std::lock_guard lock(mu);
          life.download_answer = r.ok() ? r->dump() : "error: " + r.error();
        }
        respond(std::move(r));
      };
      commands::handle_invoke(app, call, std::move(respond));
    } else if (name == "release_package") {
      world.release_package();
      respond(Json(nullptr));
    } else if (name == "snap") {
      fs::path file = shots / (call.args.value("name", "shot") + ".png");
      app.post_to_main([file, respond = std::move(respond)]() mutable {
        test_support::snap_screen(file);
        respond(Json(nullptr));
      });
    } else if (name == "report") {
      bool done = (call.args.contains("done") && call.args["done"] == true) || call.args.contains("error");
      {
        std::lock_guard lock(mu);
        life.report.update(call.args);
      }
      respond(Json(nullptr));
      if (done) app.post_to_main([&app] { app.exit(0); });
    } else if (name == "install_update") {
      if (!recorder) {
        shell::App* real = &app;
        recorder = std::make_unique<RestartRecorder>(app, [real, shots, &life, &mu] {
          real->post_to_main([real, shots, &life, &mu] {
            test_support::snap_screen(shots / "installing.png");
            {
              std::lock_guard lock(mu);
              life.restarted = true;
            }
            real->exit(0);
          });
        });
      }
      commands::handle_invoke(*recorder, call, std::move(respond));
    } else {
      commands::handle_invoke(app, call, std::move(respond));
    }
  };

  UpdateWorldShell shell(shell::gtk::make_gtk_shell({world.root / "web"}), world.endpoint, world.pubkey,
                         std::move(version));
  life.code = app::run(shell, pages.catalogue(), invoke, os::system_env(), services);
  life.timed_out = timed_out;
  return life;
}

std::string read_file(const fs::path& p) { return update::testing::read_text_file(p); }

TEST(UpdateXvfb, TheTrayCheckOffersTheReleaseItDownloadsInstallsAndTheNewVersionSaysSoOnce) {
  World world("vy-update-xvfb");
  // The preload's transfer stops halfway until the probe has seen its progress.
  world.server.misbehave(kPackagePath, Misbehaviour{.hold_after = 700'000});

  Life first = run_program(world.place(), kInstallProbe, std::nullopt);
  ASSERT_FALSE(first.timed_out) << first.report.dump();
  ASSERT_FALSE(first.report.contains("error")) << first.report.dump();
  EXPECT_TRUE(first.restarted) << "install_update never asked for the restart";
  EXPECT_EQ(first.code, 0);
  const Json& r = first.report;
  EXPECT_NE(r.value("offered", "").find(kNewVersion), std::string::npos) << r.dump();
  EXPECT_EQ(r.value("notes", ""), "修复若干问题\n- 下载可续传");
  // Halfway through a known size: a share below 100 and the size in kilobytes (1,500,000 bytes).
  int shown = std::stoi(r.value("progressValue", "-1"));
  EXPECT_GE(shown, 0);
  EXPECT_LT(shown, 100);
  EXPECT_NE(r.value("progressLabel", "").find("1,465 KB"), std::string::npos) << r.dump();
  EXPECT_NE(r.value("downloadedLabel", "").find("1,465 KB"), std::string::npos) << r.dump();

  // The installer ran with the verified package over the program's folder, and the marker of the install
  // is there for the next start.
  EXPECT_EQ(read_file(world.root / "installed" / "version"), kNewVersion);
  EXPECT_NE(read_file(world.root / "installed" / "args").find("--install-dir\n"), std::string::npos);
  EXPECT_NE(read_file(world.root / "state" / "pending-update.json").find("\"version\": \"0.3.26\""), std::string::npos);
  EXPECT_FALSE(fs::exists(world.root / "state" / "update" / "0.3.26.ready"));
  // One download: the install used the preloaded package.
  int package_requests = 0;
  for (const auto& req : world.server.requests()) package_requests += req.path == kPackagePath;
  EXPECT_EQ(package_requests, 1);

  // The restart: a new process of the program, as the version the installer put in place, with the same
  // folders and page storage. This process still holds the single-instance lock that an ended program
  // would have let go of, so the restarted one gets a runtime folder of its own.
  fs::create_directories(world.root / "run2");
  fs::permissions(world.root / "run2", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (world.root / "run2").c_str(), 1);
  ::setenv(kRestartRootEnv, world.root.c_str(), 1);
  ::setenv(kRestartEndpointEnv, world.server.url(kManifestPath).c_str(), 1);
  ::setenv(kRestartPubkeyEnv, world.key->pubkey_base64().c_str(), 1);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = std::system((update::testing::shell_quote(self) +
                            " --gtest_also_run_disabled_tests --gtest_filter=UpdateXvfb.DISABLED_RestartedProgram")
                               .c_str());
  for (const char* name : {kRestartRootEnv, kRestartEndpointEnv, kRestartPubkeyEnv}) ::unsetenv(name);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(world.root / "restarted.json")) << "the restarted program left no report";
  Json s = Json::parse(read_file(world.root / "restarted.json"));
  ASSERT_FALSE(s.value("timedOut", true)) << s.dump();
  EXPECT_EQ(s.value("code", -1), 0);
  ASSERT_FALSE(s.contains("error")) << s.dump();
  EXPECT_EQ(s.value("version", ""), kNewVersion) << s.dump();
  EXPECT_NE(s.value("message", "").find(kNewVersion), std::string::npos) << s.dump();
  // The record was taken when the message showed, so a reload shows nothing.
  EXPECT_TRUE(s.contains("recordAfter") && s.at("recordAfter").is_null()) << s.dump();
  EXPECT_EQ(s.value("dialogAfterReload", true), false) << s.dump();
  // The start-up saw the update take effect and removed the marker.
  EXPECT_FALSE(fs::exists(world.root / "state" / "pending-update.json"));
  EXPECT_NE(read_file(world.root / "state" / "logs" / "desktop.log").find("update applied: 0.3.26 -> 0.3.26"),
            std::string::npos);
  test_support::discard_world(world.root);
}

// The program after the restart, run by the test above in a process of its own.
TEST(UpdateXvfb, DISABLED_RestartedProgram) {
  const char* root = std::getenv(kRestartRootEnv);
  if (!root) GTEST_SKIP() << "run by TheTrayCheckOffersTheRelease...";
  Place place{root, std::getenv(kRestartEndpointEnv), std::getenv(kRestartPubkeyEnv)};
  Life life = run_program(place, kRestartedProbe, read_file(place.root / "installed" / "version"));
  Json report = life.report;
  report["code"] = life.code;
  report["timedOut"] = life.timed_out;
  update::testing::write_text_file(place.root / "restarted.json", report.dump());
}

// Quitting while the preload's transfer waits on the server: the program's process ends (the server never
// lets go, so a quit that waited for the transfer would not), the transfer is cancelled (download_update
// answers so), and nothing is kept as a finished package.
TEST(UpdateXvfb, QuitWhileTheUpdateDownloadsEndsTheProcessAndCancelsIt) {
  World world("vy-update-quit-xvfb");
  world.server.misbehave(kPackagePath, Misbehaviour{.hold_after = 700'000});  // never let go

  ::setenv(kRestartRootEnv, world.root.c_str(), 1);
  ::setenv(kRestartEndpointEnv, world.server.url(kManifestPath).c_str(), 1);
  ::setenv(kRestartPubkeyEnv, world.key->pubkey_base64().c_str(), 1);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  int status = std::system((update::testing::shell_quote(self) +
                            " --gtest_also_run_disabled_tests --gtest_filter=UpdateXvfb.DISABLED_QuittingProgram")
                               .c_str());
  auto ended = Clock::now();
  for (const char* name : {kRestartRootEnv, kRestartEndpointEnv, kRestartPubkeyEnv}) ::unsetenv(name);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::exists(world.root / "quit.json")) << "the quitting program left no report";
  Json r = Json::parse(read_file(world.root / "quit.json"));
  ASSERT_FALSE(r.value("timedOut", true)) << r.dump();
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r.value("code", -1), 0);
  EXPECT_EQ(r.value("downloading", false), true) << r.dump();
  ASSERT_TRUE(r.contains("quitAt")) << r.dump();
  auto quit_at = Clock::time_point(Clock::duration(r["quitAt"].get<Clock::rep>()));
  RecordProperty("quit_to_process_end_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - quit_at).count()));
  EXPECT_NE(r.value("downloadAnswer", "").find("cancelled"), std::string::npos) << r.dump();

  // The bytes that came stay for a later resume; nothing is ready, marked or installed.
  fs::path part = world.root / "state" / "update" / "0.3.26.part";
  ASSERT_TRUE(fs::exists(part));
  EXPECT_GT(fs::file_size(part), 0u);
  EXPECT_LE(fs::file_size(part), 700'000u);
  EXPECT_FALSE(fs::exists(world.root / "state" / "update" / "0.3.26.ready"));
  EXPECT_FALSE(fs::exists(world.root / "state" / "pending-update.json"));
  EXPECT_FALSE(fs::exists(world.root / "installed" / "version"));
  // The quit program's web engine helpers end a moment after it and may still write their storage below
  // the folder: a folder left in /tmp is no failure of the quit.
  std::error_code ignored;
  fs::remove_all(world.root, ignored);
}

// The program that quits, run by the test above in a process of its own; its process ends right after.
TEST(UpdateXvfb, DISABLED_QuittingProgram) {
  const char* root = std::getenv(kRestartRootEnv);
  if (!root) GTEST_SKIP() << "run by QuitWhileTheUpdateDownloads...";
  Place place{root, std::getenv(kRestartEndpointEnv), std::getenv(kRestartPubkeyEnv)};
  Life life = run_program(place, kQuitProbe, std::nullopt);
  Json report = life.report;
  report["code"] = life.code;
  report["timedOut"] = life.timed_out;
  if (life.quit_at) report["quitAt"] = life.quit_at->time_since_epoch().count();
  if (life.download_answer) report["downloadAnswer"] = *life.download_answer;
  update::testing::write_text_file(place.root / "quit.json", report.dump());
}

TEST(UpdateXvfb, AnOfflineCheckFromTheTraySaysWhatTheMenusCheckSays) {
  World world("vy-update-offline-xvfb");
  Place offline = world.place();
  // Nothing listens on the discard port of the loopback address.
  offline.endpoint = "http://127.0.0.1:9/downloads/vyagent/desktop/latest.json";
  Life life = run_program(offline, kOfflineProbe, std::nullopt);
  ASSERT_FALSE(life.timed_out) << life.report.dump();
  const Json& r = life.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_FALSE(r.value("trayAnswer", "").empty()) << r.dump();
  EXPECT_EQ(r.value("trayAnswer", "tray"), r.value("menuAnswer", "menu")) << r.dump();
  EXPECT_NE(r.value("warnings", Json::array()).dump().find("[update] 手动检查失败"), std::string::npos) << r.dump();
  test_support::discard_world(world.root);
}

TEST(UpdateXvfb, ACorruptedPackageIsRefusedAndNothingIsInstalled) {
  World world("vy-update-refused-xvfb");
  Misbehaviour corrupt;
  corrupt.corrupt = true;
  world.server.misbehave_always(kPackagePath, corrupt);

  Life life = run_program(world.place(), kRefusedProbe, std::nullopt);
  ASSERT_FALSE(life.timed_out) << life.report.dump();
  const Json& r = life.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_FALSE(life.restarted);
  EXPECT_FALSE(r.value("preloadAlert", "").empty()) << r.dump();
  // The dialog says the update failed; the native text names the signature.
  EXPECT_FALSE(r.value("alerts", Json::array()).empty()) << r.dump();
  EXPECT_NE(r.value("warnings", Json::array()).dump().find("更新包签名校验失败"), std::string::npos) << r.dump();
  EXPECT_TRUE(r.contains("installedRecord") && r.at("installedRecord").is_null()) << r.dump();
  // Nothing ran, nothing is marked, nothing is cached.
  EXPECT_FALSE(fs::exists(world.root / "installed" / "version"));
  EXPECT_FALSE(fs::exists(world.root / "state" / "pending-update.json"));
  for (const char* f : {"0.3.26.part", "0.3.26.ready"})
    EXPECT_FALSE(fs::exists(world.root / "state" / "update" / f)) << f;
  test_support::discard_world(world.root);
}

}  // namespace
}  // namespace vy
