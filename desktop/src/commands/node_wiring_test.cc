#include "commands/node_wiring.h"

#include <gtest/gtest.h>

#include "commands/command_fixture_for_tests.h"

namespace vy::commands {
namespace {

using test_support::CommandRig;

// debug_info through the real wiring of the other areas, on a machine without the node's scheduled task.
TEST(RealWiring, DebugInfoFallsBackToTheDefaultNodeHome) {
  CommandRig rig;
  rig.env.set("APPDATA", (rig.dir.path() / "appdata").string());
  EXPECT_EQ(node_data_dir_text(), (rig.dir.path() / "appdata" / "vyagent").string());

  std::optional<Result<shell::Json>> answer;
  shell::CommandCall call{"debug_info", shell::Json::object(), "main", "vyagent://localhost", true};
  handle_invoke(rig.app, call, [&](Result<shell::Json> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer && answer->ok());
  const auto& info = answer->value();
  EXPECT_EQ(info["dataDir"], (rig.dir.path() / "appdata" / "vyagent").string());
  EXPECT_EQ(info["workspace"], (rig.dir.path() / "home" / "VYAgent").string());
  EXPECT_EQ(info["version"], "0.3.25");
  EXPECT_FALSE(info["exePath"].get<std::string>().empty());
  EXPECT_EQ(info["legacyInstalls"], shell::Json::array());
  EXPECT_EQ(info["pendingUpdate"], nullptr);
}

}  // namespace
}  // namespace vy::commands
