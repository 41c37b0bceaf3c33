#include "commands/node_wiring.h"

#include <gtest/gtest.h>

#include "commands/command_fixture_for_tests.h"
#include "node/testing/fakes.h"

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

// get_local_node: the node the pages were given, or one more start when none could be started.
TEST(LocalNodeOrStart, AnswersTheKnownNodeAndStartsOnlyWhenAskedAfterAFailedStart) {
  int starts = 0;
  node::NodeConnection next;
  auto start = [&] {
    ++starts;
    node::NodeConnection c;
    c.http = next.http;
    c.admin_key = next.admin_key;
    c.tenant_key = next.tenant_key;
    c.error = next.error;
    c.ready = next.ready;
    return c;
  };

  app::NodeProcessState server;
  server.http = "http://127.0.0.1:8787";
  server.admin_key = "a";
  auto known = local_node_or_start(server, true, start);
  ASSERT_TRUE(known.ok());
  EXPECT_EQ(known->http, "http://127.0.0.1:8787");
  EXPECT_EQ(starts, 0);

  server.start_error = "port 8787 in use";
  auto peek = local_node_or_start(server, false, start);
  ASSERT_FALSE(peek.ok());
  EXPECT_EQ(peek.error(), "port 8787 in use");
  EXPECT_EQ(starts, 0);

  next.error = "managed server did not become healthy";
  next.ready = false;
  auto failed = local_node_or_start(server, true, start);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "managed server did not become healthy");
  EXPECT_EQ(starts, 1);

  next = {};
  next.http = "http://127.0.0.1:8790";
  next.admin_key = "a2";
  next.tenant_key = "t2";
  auto started = local_node_or_start(server, true, start);
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started->http, "http://127.0.0.1:8790");
  EXPECT_EQ(started->tenant_key, "t2");
  EXPECT_EQ(starts, 2);
  // The started node is now the one every page is told about, without another start.
  auto again = local_node_or_start(server, true, start);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->admin_key, "a2");
  EXPECT_EQ(starts, 2);
  EXPECT_FALSE(server.start_error.has_value());
}

// A reset whose new node wrote its keys but never answered: the program no longer offers the stopped
// node, says why to pages that ask, and a start asked for afterwards brings a node back.
TEST(ResetNodeDataWith, AFailedResetIsRecordedAndAStartBringsTheNodeBack) {
  node::testing::Sandbox box;
  box.runner.on_spawn([&box](const os::SpawnRequest& req) -> Result<std::unique_ptr<os::ChildProcess>> {
    std::map<std::string, std::string> vars(req.env.begin(), req.env.end());
    node::testing::write_node_files(vars["DATA_DIR"], vars["ADMIN_API_KEY"], vars["TENANT_API_KEY"]);
    return box.runner.make_child();
  });
  app::NodeProcessState server;
  server.http = "http://127.0.0.1:8787";
  server.admin_key = "old-admin";
  server.tenant_key = "old-tenant";

  auto reset = reset_node_data_with(box.deps(), server);
  ASSERT_FALSE(reset.ok());
  EXPECT_EQ(server.start_error, reset.error());
  EXPECT_EQ(server.admin_key, "");
  EXPECT_EQ(server.tenant_key, "");
  EXPECT_FALSE(server.child);

  int starts = 0;
  auto start = [&] {
    ++starts;
    return node::ensure_local_node(box.deps(), "/ws");
  };
  auto asked = local_node_or_start(server, false, start);
  ASSERT_FALSE(asked.ok());
  EXPECT_EQ(asked.error(), reset.error());
  EXPECT_EQ(starts, 0);

  box.spawned_nodes(true);
  auto retried = local_node_or_start(server, true, start);
  ASSERT_TRUE(retried.ok()) << retried.error();
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(retried->admin_key.empty());
  EXPECT_EQ(server.http, retried->http);
  EXPECT_FALSE(server.start_error);
  EXPECT_TRUE(server.child);
}

}  // namespace
}  // namespace vy::commands
