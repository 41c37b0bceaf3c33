// Folders named by the environment, with characters outside the ANSI code page (a user name in Chinese):
// every one must reach the file system as named, not re-read in the code page.
#include <gtest/gtest.h>

#include "app/locations.h"
#include "app/state_dir.h"
#include "node/node_files.h"
#include "os/env.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

TEST(WindowsLocations, NonAsciiFoldersFromTheEnvironmentAreKept) {
  Folder dir("用户 é");
  const std::string root = utf8(dir.path);
  vy::os::MapEnv env{{"USERPROFILE", root},
                     {"APPDATA", root},
                     {"LOCALAPPDATA", root},
                     {"VYAGENT_NODE_BIN", root + "\\node.exe"},
                     {"VYAGENT_SERVER_ENTRY", root + "\\index.js"}};
  EXPECT_EQ(vy::app::state_dir(env), dir.path / "vyagent-desktop");
  EXPECT_EQ(vy::node::default_node_home(env), dir.path / "vyagent");

  EXPECT_EQ(vy::app::resolve_workspace_dir(std::nullopt, env), dir.path / "VYAgent");
  EXPECT_TRUE(fs::is_directory(dir.path / "VYAgent"));
  EXPECT_EQ(vy::app::resolve_workspace_dir(root + "\\工作区", env), dir.path / from_utf8("工作区"));

  // The folder just made is where an older install would have lived.
  auto legacy = vy::app::find_legacy_installs_from(env, std::nullopt);
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(legacy[0], dir.path / "VYAgent");

  auto sidecar = vy::app::resolve_sidecar_from(env, std::nullopt, std::nullopt);
  EXPECT_EQ(sidecar.node, dir.path / "node.exe");
  EXPECT_EQ(sidecar.entry, dir.path / "index.js");
}

}  // namespace
}  // namespace vy::wintest
