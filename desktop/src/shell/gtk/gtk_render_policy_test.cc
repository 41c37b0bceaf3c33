/*
 * Runs the render node lookup against a scratch folder, emptied before each test and removed after
 * it, that fills up step by step.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

namespace fs = std::filesystem;

class RenderNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("vy-dri-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The lookup goes by names alone, so a plain file can pose as a device.
  void touch(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  fs::path dir_;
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

}  // namespace
}  // namespace vy::shell::gtk
