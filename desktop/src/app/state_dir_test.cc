/*
 * Checks which environment variable decides the state folder, using environments built in the test
 * so that the process's own variables play no part.
 */
#include "app/state_dir.h"

#include <gtest/gtest.h>

namespace vy::app {
namespace {

namespace fs = std::filesystem;

TEST(StateDirTest, ChoosesFolderFromEnvironment) {
  struct Case {
    const char* name;
    os::MapEnv env;
    fs::path want;
  };
  const Case cases[] = {
      {"override wins", {{"VYAGENT_STATE_DIR", "/x/state"}, {"APPDATA", "/a"}, {"HOME", "/h"}}, "/x/state"},
      {"override used unchanged", {{"VYAGENT_STATE_DIR", "rel/./dir/"}}, "rel/./dir/"},
      {"empty override is the current folder", {{"VYAGENT_STATE_DIR", ""}, {"APPDATA", "/a"}}, ""},
      {"non-UTF-8 override counts as unset",
       {{"VYAGENT_STATE_DIR", "/x\xff"}, {"APPDATA", "/a"}},
       "/a/vyagent-desktop"},
      {"APPDATA", {{"APPDATA", "/a"}, {"HOME", "/h"}}, "/a/vyagent-desktop"},
      {"HOME", {{"HOME", "/h"}}, "/h/.config/vyagent-desktop"},
      {"non-UTF-8 HOME", {{"HOME", "/h\xc0"}}, "./.config/vyagent-desktop"},
      {"nothing set", {}, "./.config/vyagent-desktop"},
      {"non-ASCII", {{"VYAGENT_STATE_DIR", "/tmp/状态"}}, fs::path(u8"/tmp/状态")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Path equality compares element by element without normalizing, so "rel/./dir/" matches
    // neither "rel/dir" nor "rel/./dir"; this is what proves that the override is used unchanged.
    EXPECT_EQ(state_dir(c.env), c.want);
  }
}

TEST(StateDirTest, EmptyOverrideKeepsFilesRelative) {
  os::MapEnv env{{"VYAGENT_STATE_DIR", ""}};
  // Joining onto an empty path adds no separator; otherwise the result would be "/desktop.json",
  // at the file system's root.
  EXPECT_EQ(state_dir(env) / "desktop.json", fs::path("desktop.json"));
}

}  // namespace
}  // namespace vy::app
