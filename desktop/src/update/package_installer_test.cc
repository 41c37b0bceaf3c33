/*
 * Signs small shell scripts as packages, stages them with stage_installer and runs the copy with
 * run_package_installer, then checks the exit report and what is left on disk. An empty cache
 * folder at the end of each test shows that the staged copy was deleted.
 */
#include "update/package_installer.h"

#include <gtest/gtest.h>

#include "app/temp_dir_for_tests.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;
using testing::MinisignKey;

class PackageInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_.emplace(dir_.path(), "release");
    fs::create_directories(cache_);
  }

  // The script as a verified package in the cache, staged for the run.
  fs::path staged(const std::string& script) {
    fs::path ready = cache_ / "0.3.26.ready";
    testing::write_text_file(ready, script);
    PackageSpec spec{"0.3.26", "http://unused", key_->sign(script), key_->pubkey_base64()};
    auto installer = stage_installer(ready, spec, cache_);
    EXPECT_TRUE(installer.ok()) << installer.error();
    // Shows that the run needs only the staged copy, and leaves that copy as the one file the
    // later is_empty checks can find.
    fs::remove(ready);
    return installer.ok() ? *installer : fs::path();
  }

  app::test_support::TempDir dir_;
  fs::path cache_ = dir_.path() / "update";
  std::optional<MinisignKey> key_;
};

TEST_F(PackageInstallerTest, RunsThePackageOverTheInstallFolderAndCleansUp) {
  // The space in the name shows that the folder reaches the installer as a single argument.
  fs::path install = dir_.path() / "opt vyagent";
  fs::create_directories(install);
  fs::path installer = staged(
      "#!/bin/sh\n"
      "[ \"$1\" = --install-dir ] || exit 9\n"
      "echo 0.3.26 > \"$2/VERSION\"\n"
      "echo installed\n");
  EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, fs::perms::owner_all) << "private to the user";
  auto ok = run_package_installer(installer, install);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(testing::read_text_file(install / "VERSION"), "0.3.26\n");
  EXPECT_TRUE(fs::is_empty(cache_)) << "the installer file is deleted";
}

TEST_F(PackageInstallerTest, ReportsTheExitStatusAndTheLastLineOfOutput) {
  struct Case {
    std::string body, expected;
  };
  // The first script's last line comes from stderr, so both streams count as output. The second
  // kills its own shell before printing, so no line follows the signal. The third is correctly
  // signed but has no "#!" line, so it fails only when it is started.
  for (const auto& c : {
           Case{"#!/bin/sh\necho step 1\necho 'no space left' >&2\nexit 3\n", "安装程序失败（退出码 3）：no space left"},
           Case{"#!/bin/sh\nkill -9 $$\n", "安装程序失败（被信号 9 终止）"},
           Case{"not an executable format", "安装程序无法启动：Exec format error"},
       }) {
    auto result = run_package_installer(staged(c.body), dir_.path());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_TRUE(fs::is_empty(cache_));
}

TEST_F(PackageInstallerTest, StagingChecksTheBytesItCopies) {
  fs::path ready = cache_ / "0.3.26.ready";
  testing::write_text_file(ready, "#!/bin/sh\nexit 0\n");
  // The signature belongs to a script of the same length that differs in one digit, so a size
  // check could not tell them apart.
  PackageSpec spec{"0.3.26", "http://unused", key_->sign("#!/bin/sh\nexit 1\n"), key_->pubkey_base64()};
  auto installer = stage_installer(ready, spec, cache_);
  ASSERT_FALSE(installer.ok());
  EXPECT_EQ(installer.error(), "更新包签名校验失败：the package does not match its signature");
  EXPECT_TRUE(fs::is_empty(cache_)) << "neither the copy nor the cached package stays";
}

}  // namespace
}  // namespace vy::update
