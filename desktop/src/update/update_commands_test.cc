/*
 * Runs the update commands from the check to the restart against a local HTTP server, a fake app
 * and packages signed with minisign. The tests pass in UpdateServices with an updater whose answer
 * and install result they choose, except for two that use the default services and so read a
 * manifest from the server. The fixture points the state folder into a temporary directory, where
 * cache, log and marker can be read back, and the fake app records events and restarts. Tests that
 * loop over failing calls run SetUp again for each row before they change anything.
 */
#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "app/temp_dir_for_tests.h"
#include "config/app_context.h"
#include "shell/fake/fake_shell.h"
#include "update/pending_marker.h"
#include "update/test_http_server.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::Misbehaviour;
using testing::MinisignKey;
using testing::TestHttpServer;

// Gives the answer the test put in `answer` and records the content of each installer instead of
// running it. The content is read during the call because stage_and_install removes the staged
// copy right afterwards. It is recorded before the error is returned, so an empty `installed`
// means that the installer was not reached at all.
class ScriptedUpdater final : public Updater {
 public:
  Result<CheckAnswer> check() override {
    ++checks;
    return answer;
  }
  Result<void> install(const fs::path& installer) override {
    auto bytes = testing::read_text_file(installer);
    installed.emplace_back(bytes.begin(), bytes.end());
    if (install_error) return err(*install_error);
    return {};
  }
  Result<CheckAnswer> answer{CheckAnswer{NoUpdate{}}};
  std::optional<std::string> install_error;
  std::vector<std::vector<std::uint8_t>> installed;
  int checks = 0;
};

// What clear_pending_update does (it belongs to the command table): each part under its own lock.
void clear_pending(app::PendingUpdateState& p) {
  { std::lock_guard l(p.ready_mu); p.ready_package.reset(); }
  { std::lock_guard l(p.downloading_mu); p.downloading_version.reset(); }
  { std::lock_guard l(p.generation_mu); ++p.generation; }
}

// Holds one release, 0.3.26, with a signed package on the server, offered to an app of version
// 0.3.25. SetUp can be called again inside a test: it replaces the key, the configuration, the
// app, the release and the updater's answer, but not pending_ or what updater_ has recorded.
class UpdateCommandsTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kSize = 300000;

  // One row of a table of failing calls: what goes wrong, the error the command answers, the progress
  // events it sends.
  struct FailureCase {
    std::string name;
    // A function and not a ready value, because it has to run after SetUp, which would overwrite
    // its changes.
    std::function<void()> arrange;
    std::string error;
    std::vector<std::string> events;
  };

  void SetUp() override {
    // Set before the commands run, so that the default cache folder, the log and the marker land
    // in the test's own folder.
    setenv("VYAGENT_STATE_DIR", state_.string().c_str(), 1);
    key_.emplace(dir_.path(), "release");
    std::mt19937 rng(3);
    package_.resize(kSize);
    for (char& c : package_) c = static_cast<char>(rng());
    server_.serve("/pkg", package_);

    auto built = config::build_app_context(std::make_shared<config::Catalogue>(std::vector<config::WebFile>{}));
    ASSERT_TRUE(built.ok());
    // A copy of the built context, so that the test can edit its configuration. The app is given
    // this same object, and the failure tables rely on that: they change context_->config after
    // the app exists.
    context_ = std::make_shared<config::AppContext>(**built);
    context_->config["plugins"]["updater"]["pubkey"] = key_->pubkey_base64();
    context_->config["plugins"]["updater"]["endpoints"] = {server_.url("/downloads/vyagent/desktop/latest.json")};
    app_ = std::make_unique<shell::fake::FakeApp>(context_, nullptr);

    release_ = Release{"0.3.26", "修复若干问题", std::nullopt, server_.url("/pkg"), key_->sign(package_)};
    updater_.answer = CheckAnswer{release_};
    services_.updater = &updater_;
    services_.cache_dir = state_ / "update";
    services_.download.http.user_agent = "VYAgent-Desktop/0.3.25";
    services_.download.http.stall_timeout = std::chrono::seconds(2);
    services_.install = RunningInstall{"/opt/vyagent/vyagent", fs::path("/opt/vyagent"), {}};
    // Shorter than the default 50 ms, so that tests waiting for a preload notice its end soon.
    services_.wait_step = std::chrono::milliseconds(5);
  }
  // The variable belongs to the process and would otherwise carry over into the next test.
  void TearDown() override { unsetenv("VYAGENT_STATE_DIR"); }

  // The progress events so far, each as "phase downloaded total".
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // Name, target and version are checked for all events here, so the tests compare only the
    // rest. dump() writes an unknown total as null: the first event of a fresh download reads
    // "downloading 0 null".
    for (const auto& e : app_->emitted) {
      EXPECT_EQ(e.event, "vy://update-progress");
      EXPECT_EQ(e.target, "*");
      EXPECT_EQ(e.payload.at("version"), "0.3.26");
      out.push_back(e.payload.at("phase").get<std::string>() + " " + e.payload.at("downloaded").dump() + " " +
                    e.payload.at("total").dump());
    }
    return out;
  }
  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.substr(0, e.find(' ')));
    return out;
  }
  std::string log() { return testing::read_text_file(state_ / "logs" / "desktop.log"); }
  std::string sz() { return std::to_string(kSize); }
  std::vector<std::uint8_t> package_bytes() { return {package_.begin(), package_.end()}; }
  // A verified package left in the cache by an earlier preload, as the state records it.
  app::PendingUpdateState::ReadyPackage preloaded() {
    fs::path file = state_ / "update" / "0.3.26.ready";
    fs::create_directories(file.parent_path());
    testing::write_text_file(file, package_);
    return {"0.3.26", file, kSize};
  }

  // Declared before state_, whose initializer uses it; members are built in the order they are
  // declared.
  app::test_support::TempDir dir_;
  fs::path state_ = dir_.path() / "state";
  std::optional<MinisignKey> key_;
  TestHttpServer server_;
  std::string package_;
  std::shared_ptr<config::AppContext> context_;
  std::unique_ptr<shell::fake::FakeApp> app_;
  Release release_;
  ScriptedUpdater updater_;
  UpdateServices services_;
  app::PendingUpdateState pending_;
};

// A check ends in an object, null or an error. Missing notes become an empty text, and a missing
// platform is null plus a log line naming the keys, joined with a comma when there are several.
TEST_F(UpdateCommandsTest, CheckAnswersTheReleaseOrNull) {
  struct Case {
    std::string name;
    Result<CheckAnswer> answer;
    std::optional<Json> expected;  // nothing: the check fails with the error text
    std::string log_line;
  };
  Release no_notes = release_;
  no_notes.notes.reset();
  const std::vector<Case> cases = {
      {"no update", CheckAnswer{NoUpdate{}}, Json(nullptr), ""},
      {"release", CheckAnswer{release_}, Json{{"version", "0.3.26"}, {"notes", "修复若干问题"}}, ""},
      {"release without notes", CheckAnswer{no_notes}, Json{{"version", "0.3.26"}, {"notes", ""}}, ""},
      {"no platform entry", CheckAnswer{MissingPlatformEntry{{"linux-x86_64"}, "m"}}, Json(nullptr),
       "updater: 清单没有平台条目 linux-x86_64 —— 视为当前平台暂无更新"},
      {"no entry under several keys", CheckAnswer{MissingPlatformEntry{{"linux-x86_64-deb", "linux-x86_64"}, "m"}},
       Json(nullptr), "updater: 清单没有平台条目 linux-x86_64-deb, linux-x86_64 —— 视为当前平台暂无更新"},
      {"error", err("检查更新失败：HTTP 502 Bad Gateway"), std::nullopt, ""},
  };
  for (const auto& c : cases) {
    updater_.answer = c.answer;
    auto result = check_for_update(*app_, services_);
    if (c.expected) {
      ASSERT_TRUE(result.ok()) << c.name;
      EXPECT_EQ(*result, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), "检查更新失败：HTTP 502 Bad Gateway");
    }
    if (!c.log_line.empty()) {
      EXPECT_NE(log().find(c.log_line), std::string::npos) << c.name;
    }
  }
  EXPECT_TRUE(app_->emitted.empty());
}

TEST_F(UpdateCommandsTest, PreloadKeepsTheVerifiedPackageAndIsNotRepeated) {
  auto result = download_update(*app_, pending_, services_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, Json(nullptr));
  auto seen = events();
  // How many reports come in between depends on timing and the throttle, so only the first two and
  // the last are fixed.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "downloading 0 null");
  EXPECT_EQ(seen[1], "downloading 0 " + sz()) << "the first report of the transfer always goes out";
  EXPECT_EQ(seen.back(), "downloaded " + sz() + " " + sz());
  ASSERT_TRUE(pending_.ready_package.has_value());
  EXPECT_EQ(pending_.ready_package->version, "0.3.26");
  EXPECT_EQ(pending_.ready_package->file, state_ / "update" / "0.3.26.ready");
  EXPECT_EQ(pending_.ready_package->size, kSize);
  EXPECT_EQ(testing::read_text_file(pending_.ready_package->file), package_);
  EXPECT_FALSE(pending_.downloading_version.has_value());

  app_->emitted.clear();
  ASSERT_TRUE(download_update(*app_, pending_, services_).ok());
  EXPECT_EQ(events(), (std::vector<std::string>{"downloaded " + sz() + " " + sz()}));
  EXPECT_EQ(server_.requests().size(), 1u) << "only the check goes out again";
}

TEST_F(UpdateCommandsTest, PreloadFailuresEmitFailedAndFreeTheVersion) {
  // The first three rows fail after the version was claimed and send "downloading" and "failed";
  // the last three fail in the check, before the claim, and send nothing.
  const std::vector<FailureCase> cases = {
      {"no key configured", [&] { context_->config["plugins"]["updater"].erase("pubkey"); },
       "更新配置缺少公钥（plugins.updater.pubkey）", {"downloading 0 null", "failed 0 null"}},
      {"key not a text", [&] { context_->config["plugins"]["updater"]["pubkey"] = 42; },
       "更新配置缺少公钥（plugins.updater.pubkey）", {"downloading 0 null", "failed 0 null"}},
      {"server error", [&] { server_.misbehave_always("/pkg", {.status = 500}); },
       "下载失败：HTTP 500 Internal Server Error", {"downloading 0 null", "failed 0 null"}},
      {"no update", [&] { updater_.answer = CheckAnswer{NoUpdate{}}; }, "no update available", {}},
      {"no platform entry", [&] { updater_.answer = CheckAnswer{MissingPlatformEntry{{"linux-x86_64"}, "no entry"}}; },
       "no entry", {}},
      {"check error", [&] { updater_.answer = err("检查更新失败：timeout"); }, "检查更新失败：timeout", {}},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange();
    auto result = download_update(*app_, pending_, services_);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    EXPECT_EQ(events(), c.events) << c.name;
    // A claim left behind would make a later preload of this version return at once without any
    // work.
    EXPECT_FALSE(pending_.downloading_version.has_value()) << c.name;
    EXPECT_FALSE(pending_.ready_package.has_value()) << c.name;
  }
}

TEST_F(UpdateCommandsTest, APreloadOfTheSameVersionAlreadyRunningIsLeftAlone) {
  // The claim is set by hand in place of a running download. The second caller gets null with no
  // event, and the claim stays, as it belongs to the first.
  pending_.downloading_version = "0.3.26";
  auto result = download_update(*app_, pending_, services_);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(app_->emitted.empty());
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(pending_.downloading_version, "0.3.26");
}

TEST_F(UpdateCommandsTest, AClearDuringThePreloadDropsItsPackage) {
  // Stops the transfer part way, so that the clear falls between reading the generation and
  // comparing it. The request goes out after the claim, so once the server holds it both the claim
  // and the reading are done.
  server_.misbehave("/pkg", {.hold_after = 1000});
  Result<Json> result = err("not run");
  std::thread preload([&] { result = download_update(*app_, pending_, services_); });
  server_.wait_until_held();
  clear_pending(pending_);
  EXPECT_FALSE(pending_.downloading_version.has_value());
  server_.release_hold();
  // Joined before the result and the events are read, as the other thread writes them.
  preload.join();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(events().back(), "downloaded " + sz() + " " + sz());
  EXPECT_FALSE(pending_.ready_package.has_value());
}

TEST_F(UpdateCommandsTest, InstallAfterAPreloadUsesThePreloadedPackage) {
  ASSERT_TRUE(download_update(*app_, pending_, services_).ok());
  app_->emitted.clear();
  auto result = install_update(*app_, pending_, services_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(events(), (std::vector<std::string>{"installing " + sz() + " " + sz()}));
  ASSERT_EQ(updater_.installed.size(), 1u);
  EXPECT_EQ(updater_.installed[0], package_bytes());
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(app_->restarts, 1);
  EXPECT_FALSE(pending_.ready_package.has_value());
  EXPECT_FALSE(fs::exists(state_ / "update" / "0.3.26.ready"));
  EXPECT_NE(log().find("installing update: 0.3.25 -> 0.3.26 (install_dir=Some(\"/opt/vyagent\"))"),
            std::string::npos);
  auto marker = parse_pending_marker(testing::read_text_file(state_ / "pending-update.json"));
  ASSERT_TRUE(marker.ok());
  EXPECT_EQ(marker->version, "0.3.26");
  EXPECT_EQ(marker->exe, "/opt/vyagent/vyagent");
  // Shows that the time is in milliseconds: in seconds since the epoch it would be about a
  // thousand times smaller.
  EXPECT_GT(marker->at, 1700000000000u);
}

TEST_F(UpdateCommandsTest, InstallWithoutAPreloadDownloadsReportingEveryChunk) {
  fs::create_directories(state_ / "update");
  // The first 100000 of 300000 bytes, and truly the package's own, since the completed file has to
  // match the signature.
  testing::write_text_file(state_ / "update" / "0.3.26.part", package_.substr(0, 100000));
  // A package of another version in memory is of no use and is dropped.
  pending_.ready_package = app::PendingUpdateState::ReadyPackage{"0.3.24", state_ / "update" / "0.3.24.ready", 3};
  auto result = install_update(*app_, pending_, services_);
  ASSERT_TRUE(result.ok()) << result.error();
  auto seen = events();
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0], "downloading 100000 null") << "the cached partial size comes first";
  // The total counts the whole package, not just the 200000 bytes still to come.
  EXPECT_EQ(seen[1], "downloading 100000 " + sz());
  // An install does not throttle its reports, so the last chunk's is sure to be there and the
  // closing three events have fixed places.
  EXPECT_EQ(seen[seen.size() - 3], "downloading " + sz() + " " + sz());
  EXPECT_EQ(seen[seen.size() - 2], "downloaded " + sz() + " " + sz());
  EXPECT_EQ(seen.back(), "installing " + sz() + " " + sz());
  std::uint64_t last = 0;
  for (const auto& e : app_->emitted) {
    std::uint64_t d = e.payload.at("downloaded");
    EXPECT_GE(d, last);
    last = d;
  }
  EXPECT_EQ(server_.requests().at(0).range, "bytes=100000-");
  EXPECT_FALSE(pending_.ready_package.has_value());
  EXPECT_EQ(updater_.installed.at(0), package_bytes());
}

TEST_F(UpdateCommandsTest, InstallWaitsForARunningPreloadOfTheSameVersion) {
  // With true the preload leaves a package, which is installed without a request; with false the
  // claim goes but no package is there, so the install downloads by itself.
  for (bool preload_succeeds : {true, false}) {
    SetUp();
    pending_.downloading_version = "0.3.26";
    std::thread preload([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // The same order as in download_update: package first, claim after. The other way round, the
      // install could see the claim gone, find nothing and download.
      if (preload_succeeds) {
        std::lock_guard l(pending_.ready_mu);
        pending_.ready_package = preloaded();
      }
      std::lock_guard l(pending_.downloading_mu);
      pending_.downloading_version.reset();
    });
    auto result = install_update(*app_, pending_, services_);
    preload.join();
    ASSERT_TRUE(result.ok()) << result.error();
    if (preload_succeeds) {
      EXPECT_EQ(events(), (std::vector<std::string>{"installing " + sz() + " " + sz()}));
      EXPECT_TRUE(server_.requests().empty());
    } else {
      EXPECT_EQ(events().front(), "downloading 0 null");
      EXPECT_EQ(server_.requests().size(), 1u);
    }
    EXPECT_EQ(updater_.installed.at(0), package_bytes());
  }
}

TEST_F(UpdateCommandsTest, InstallGivesUpWaitingAfterTheLimit) {
  pending_.downloading_version = "0.3.26";  // a preload that never ends
  // After 50 ms the install stops waiting and fetches the package itself instead of failing.
  services_.wait_limit = std::chrono::milliseconds(50);
  auto result = install_update(*app_, pending_, services_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(events().front(), "downloading 0 null");
  EXPECT_EQ(pending_.downloading_version, "0.3.26") << "install never touches the preload's state";
}

TEST_F(UpdateCommandsTest, AFailedInstallRemovesTheMarkerAndSaysWhy) {
  pending_.ready_package = preloaded();
  // The marker is written before the installer runs, so its absence below shows that the failure
  // removed it.
  updater_.install_error = "安装程序失败（退出码 2）";
  auto result = install_update(*app_, pending_, services_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "安装程序失败（退出码 2）");
  EXPECT_FALSE(fs::exists(state_ / "pending-update.json"));
  EXPECT_NE(log().find("update install failed: 安装程序失败（退出码 2）"), std::string::npos);
  EXPECT_EQ(app_->restarts, 0);
  EXPECT_EQ(phases(), (std::vector<std::string>{"installing"}));
}

// What runs is what was checked: a cached package changed after its preload is refused at install.
TEST_F(UpdateCommandsTest, APreloadedPackageChangedSinceItsCheckIsNeverInstalled) {
  ASSERT_TRUE(download_update(*app_, pending_, services_).ok());
  // The record in the state still points at this file, now 1007 bytes long. The install checks it
  // against the signature again while staging it, so the updater is not called.
  testing::write_text_file(state_ / "update" / "0.3.26.ready", package_.substr(0, 1000) + "changed");
  auto result = install_update(*app_, pending_, services_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "更新包签名校验失败：the package does not match its signature");
  EXPECT_TRUE(updater_.installed.empty());
  EXPECT_FALSE(fs::exists(state_ / "pending-update.json"));
  EXPECT_FALSE(fs::exists(state_ / "update" / "0.3.26.ready"));
  EXPECT_EQ(app_->restarts, 0);
  // Neither the altered package nor a staged copy may remain.
  for (const auto& entry : fs::directory_iterator(state_ / "update"))
    ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(UpdateCommandsTest, AnInstallWaitingForAPreloadGivesUpWhenTheProgramQuits) {
  std::stop_source quitting;
  services_.download.http.stop = quitting.get_token();
  pending_.downloading_version = "0.3.26";  // a preload that never ends
  // Requested before the call, so the first pass of the wait loop returns and no second thread is
  // needed. Without the stop check in that loop, the default limit would keep this test waiting
  // for ten minutes.
  quitting.request_stop();
  auto result = install_update(*app_, pending_, services_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "cancelled: the program is quitting");
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(updater_.installed.empty());
}

// A build made the usual way names no updater key: whatever a manifest offers, signed by a key made
// here, is refused with the missing-key answer, and nothing is fetched or kept.
TEST_F(UpdateCommandsTest, ANormallyConfiguredBuildRefusesAPackageSignedByATestKey) {
  auto built = config::build_app_context(std::make_shared<config::Catalogue>(std::vector<config::WebFile>{}));
  ASSERT_TRUE(built.ok());
  context_ = std::make_shared<config::AppContext>(**built);
  // A build may or may not carry a key of its own, and the expected error depends on it.
  const bool build_names_a_key = context_->config["plugins"]["updater"].contains("pubkey");
  context_->config["plugins"]["updater"]["endpoints"] = {server_.url("/downloads/vyagent/desktop/latest.json")};
  app_ = std::make_unique<shell::fake::FakeApp>(context_, nullptr);
  nlohmann::json manifest = {
      {"version", "0.3.26"},
      {"platforms", {{platform_key(), {{"url", release_.url}, {"signature", release_.signature}}}}}};
  server_.serve("/downloads/vyagent/desktop/latest.json", manifest.dump());

  for (bool install : {false, true}) {
    auto result = install ? install_update(*app_, pending_) : download_update(*app_, pending_);
    ASSERT_FALSE(result.ok());
    if (!build_names_a_key)
      EXPECT_EQ(result.error(), "更新配置缺少公钥（plugins.updater.pubkey）");
    else  // a release key: never the one made for this test
      EXPECT_TRUE(result.error().starts_with("更新包签名校验失败：")) << result.error();
  }
  // Both kinds of refusal come before the package is requested.
  for (const auto& r : server_.requests()) EXPECT_NE(r.path, "/pkg");
  EXPECT_FALSE(pending_.ready_package.has_value());
  EXPECT_FALSE(fs::exists(state_ / "update" / "0.3.26.ready"));
  EXPECT_EQ(app_->restarts, 0);
}

TEST_F(UpdateCommandsTest, InstallFailuresBeforeTheInstallerNeverEmitFailed) {
  // Errors found before the download send nothing. A failed download leaves "downloading" as the
  // last event: unlike a preload, an install gives its error only as the return value.
  const std::vector<FailureCase> cases = {
      {"no update", [&] { updater_.answer = CheckAnswer{NoUpdate{}}; }, "no update available", {}},
      {"no key configured", [&] { context_->config["plugins"]["updater"].erase("pubkey"); },
       "更新配置缺少公钥（plugins.updater.pubkey）", {}},
      {"download fails", [&] { server_.misbehave_always("/pkg", {.status = 503}); },
       "下载失败：HTTP 503 Service Unavailable", {"downloading 0 null"}},
      {"package does not verify", [&] { server_.misbehave_always("/pkg", {.corrupt = true}); },
       "更新包签名校验失败：the package does not match its signature", {}},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange();
    auto result = install_update(*app_, pending_, services_);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    // The number of chunks reported varies, so only the last phase is compared; it also shows that
    // no "downloaded" was sent after the failed check.
    if (c.name == "package does not verify") {
      EXPECT_EQ(phases().back(), "downloading") << c.name;
      EXPECT_FALSE(fs::exists(state_ / "update" / "0.3.26.ready")) << "never kept";
    } else {
      EXPECT_EQ(events(), c.events) << c.name;
    }
    EXPECT_TRUE(updater_.installed.empty()) << c.name;
    EXPECT_FALSE(fs::exists(state_ / "pending-update.json")) << c.name;
  }
}

TEST(ProgressThrottle, LetsTheFirstReportThroughThenOnePerInterval) {
  auto now = std::chrono::steady_clock::time_point{};
  ProgressThrottle throttle(std::chrono::milliseconds(100), [&] { return now; });
  std::vector<bool> admitted;
  // The passes are at 0, 100, 200 and 450. The interval counts from the last pass: 199 is 99 ms
  // after 100 and is refused, 200 is exactly 100 ms after it and passes.
  for (int ms : {0, 10, 99, 100, 150, 199, 200, 450}) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(1000 + ms);
    admitted.push_back(throttle.admit());
  }
  EXPECT_EQ(admitted, (std::vector<bool>{true, false, false, true, false, false, true, true}));
}

TEST(UpdateProgressRecord, IsCompactWithItsKeysInOrderAndAnUnknownTotalAsNull) {
  // Compared as text, so that the order of the keys and the absence of spaces count as well.
  EXPECT_EQ(update_progress_json({"0.3.26", "downloading", 5, std::nullopt}).dump(),
            R"({"version":"0.3.26","phase":"downloading","downloaded":5,"total":null})");
  EXPECT_EQ(update_progress_json({"0.3.26", "downloaded", 10, 10}).dump(),
            R"({"version":"0.3.26","phase":"downloaded","downloaded":10,"total":10})");
}

// The commands as the command table calls them: the configuration's manifest over HTTP, the state
// folder's cache, the application's user agent.
TEST_F(UpdateCommandsTest, TheDefaultUpdaterReadsTheConfiguredManifest) {
  nlohmann::json manifest = {{"version", "0.3.26"},
                             {"notes", "修复若干问题"},
                             {"pub_date", "2026-03-01T08:00:00Z"},
                             {"platforms", {{platform_key(), {{"url", release_.url}, {"signature", release_.signature}}}}}};
  server_.serve("/downloads/vyagent/desktop/latest.json", manifest.dump());

  auto info = check_for_update(*app_);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(*info, (Json{{"version", "0.3.26"}, {"notes", "修复若干问题"}}));
  auto result = download_update(*app_, pending_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::exists(state_ / "update" / "0.3.26.ready"));
  ASSERT_TRUE(pending_.ready_package.has_value());
  // Covers manifest and package requests alike: both carry the user agent that default_services
  // makes from the running version.
  for (const auto& r : server_.requests()) EXPECT_EQ(r.user_agent, "VYAgent-Desktop/0.3.25");
}

}  // namespace
}  // namespace vy::update
