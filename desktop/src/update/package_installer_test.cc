#include "update/package_installer.h"

#include <gtest/gtest.h>

#include "app/temp_dir_for_tests.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> script(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PackageInstaller, RunsThePackageOverTheInstallFolderAndCleansUp) {
  app::test_support::TempDir dir;
  fs::path install = dir.path() / "opt vyagent";
  fs::create_directories(install);
  auto installer = script(
      "#!/bin/sh\n"
      "[ \"$1\" = --install-dir ] || exit 9\n"
      "echo 0.3.26 > \"$2/VERSION\"\n"
      "echo installed\n");
  auto ok = run_package_installer(installer, dir.path() / "update", install);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(testing::read_text_file(install / "VERSION"), "0.3.26\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "update")) << "the installer file is deleted";
}

TEST(PackageInstaller, ReportsTheExitStatusAndTheLastLineOfOutput) {
  app::test_support::TempDir dir;
  struct Case {
    std::string body, expected;
  };
  for (const auto& c : {
           Case{"#!/bin/sh\necho step 1\necho 'no space left' >&2\nexit 3\n", "安装程序失败（退出码 3）：no space left"},
           Case{"#!/bin/sh\nkill -9 $$\n", "安装程序失败（被信号 9 终止）"},
           Case{"not an executable format", "安装程序无法启动：Exec format error"},
       }) {
    auto result = run_package_installer(script(c.body), dir.path() / "update", dir.path());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.expected);
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "update"));
}

}  // namespace
}  // namespace vy::update
