/*
 * Runs the device lookup and the GDK_GL switch against a temporary folder in place of /dev/dri, so
 * the outcome does not depend on the graphics hardware of the machine running the tests.
 */
#include "shell/instance/render_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace vy::shell::instance {
namespace {

namespace fs = std::filesystem;

class RenderNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of one another's folder.
    dir_ = fs::temp_directory_path() / ("vy-dri-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // An inherited value would make the switch answer false early, so it is put aside here and
    // restored in TearDown.
    if (const char* v = std::getenv("GDK_GL")) saved_gl_ = v;
    ::unsetenv("GDK_GL");
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (saved_gl_)
      ::setenv("GDK_GL", saved_gl_->c_str(), 1);
    else
      ::unsetenv("GDK_GL");
  }
  // An ordinary one-byte file will do, because the lookup compares names and never opens the
  // entry.
  void touch(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  static std::optional<std::string> gdk_gl() {
    const char* v = std::getenv("GDK_GL");
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  fs::path dir_;
  std::optional<std::string> saved_gl_;
};

TEST_F(RenderNode, FoundOnlyAsARenderDeviceEntry) {
  EXPECT_FALSE(has_gpu_render_node(dir_ / "missing"));
  EXPECT_FALSE(has_gpu_render_node(dir_));  // an empty folder
  touch("card0");                            // a display controller alone renders nothing
  fs::create_directory(dir_ / "by-path");
  EXPECT_FALSE(has_gpu_render_node(dir_));
  touch("renderD128");
  EXPECT_TRUE(has_gpu_render_node(dir_));
}

TEST_F(RenderNode, TheToolkitLeavesGlAloneOnlyWithoutADeviceAndWithoutTheUsersOwnChoice) {
  touch("renderD128");
  // With a node present, false also means the environment was left untouched.
  EXPECT_FALSE(keep_toolkit_off_gl_without_gpu(dir_));
  EXPECT_EQ(gdk_gl(), std::nullopt);

  EXPECT_TRUE(keep_toolkit_off_gl_without_gpu(dir_ / "missing"));
  EXPECT_EQ(gdk_gl(), "disable");

  // A value the user chose stands, even an empty one.
  for (const char* own : {"always", ""}) {
    ::setenv("GDK_GL", own, 1);
    EXPECT_FALSE(keep_toolkit_off_gl_without_gpu(dir_ / "missing"));
    EXPECT_EQ(gdk_gl(), own);
  }
}

}  // namespace
}  // namespace vy::shell::instance
