/*
 * Runs the reset and the workspace change end to end on a sandboxed folder, with a fake runner,
 * network and clock in place of real processes. The task cases start from `task_with_data`, where
 * the node on disk has old keys and the fake scheduler holds new ones, so the keys in an answer
 * tell whether the node was really restarted. Reset cases that attach no scheduler take the child
 * path, since the task query then finds nothing. The checks read the answer, the log, the recorded
 * sleeps and commands, and what is left on disk.
 */
#include "node/reset.h"

#include <gtest/gtest.h>

#include "node/service_task.h"
#include "node/testing/fakes.h"
#include "node/text.h"
#include "node/wrappers.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using testing::FakeNode;
using testing::FakeTaskScheduler;
using testing::read_text;
using testing::Sandbox;
using testing::write_node_files;
using testing::write_text;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A healthy task node whose data folder holds the node's files, user data and the runtime copy.
void task_with_data(Sandbox& box, FakeTaskScheduler& sched) {
  // The helper returns void because ASSERT_TRUE leaves its function with a plain return.
  sched.attach(box.runner, box.net);
  fs::path home = box.node_home();
  ASSERT_TRUE(install_sidecar_runtime(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, home / "runtime"));
  NodeServiceState state{home / "runtime" / "service.json", home, home / "node.log", 8787};
  ASSERT_TRUE(write_service_definition(state));
  // Marks the task as installed without running schtasks /Create; the action is the same text
  // `create_node_task` would register for this state.
  sched.installed = true;
  sched.action = *node_task_action(state);
  // These keys differ from the ones written to disk below, so "new-admin" in an answer can only
  // come from a node started after the wipe.
  sched.node.admin_key = "new-admin";
  sched.tenant_key = "new-tenant";
  write_node_files(home, "old-admin", "old-tenant", 8787);
  write_text(home / "chats" / "1.json", "{}");
  write_text(home / "node.log", "log");
  // The node that is up before the test acts: it answers on 8787, the port in `state`, still with
  // the old admin key.
  box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", "old-admin", "0.3.25"};
  sched.running.push_back(8787);
}

// Sorted because directory_iterator gives no fixed order, and the callers compare whole lists.
Strings entries_of(const fs::path& dir) {
  Strings out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The fixture leaves six entries in the data folder: admin.json, server-port, tenants, chats,
// node.log and runtime. The wipe skips runtime, hence the 5 in the log line.
TEST(ResetNodeData, TaskNodeComesBackWithNewKeys) {
  Sandbox box;
  FakeTaskScheduler sched;
  task_with_data(box, sched);
  app::NodeProcessState server;
  // Drops what the setup logged, so that front() is the first line of the reset itself.
  box.log.clear();
  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, (nlohmann::json{
                         {"http", "http://127.0.0.1:8787"}, {"adminKey", "new-admin"}, {"tenantKey", "new-tenant"}}));
  // Only the runtime copy survived; the node then wrote its files anew.
  EXPECT_EQ(entries_of(box.node_home()), (Strings{"admin.json", "runtime", "server-port", "tenants"}));
  EXPECT_TRUE(fs::exists(box.node_home() / "runtime" / "tenant.key"));
  EXPECT_EQ(box.log.front(), "debug reset: removed 5 entries from " + quoted(box.node_home()));
  // The first sleep is the settle pause between stopping the node and emptying its folder: the
  // stop itself finds no process to end and so does not pause.
  EXPECT_EQ(box.clock.sleeps.front(), 300ms);
  // The task owns this node, so the program must hold no child for it.
  EXPECT_FALSE(server.child);
}

// No scheduler is attached, so the reset ends the held child, empties the default node home and
// spawns a new child, which `server` must then own.
TEST(ResetNodeData, WithoutATaskTheChildIsReplaced) {
  Sandbox box;
  box.spawned_nodes(true);
  write_node_files(box.node_home(), "old-admin", "old-tenant", 8787);
  write_text(box.node_home() / "runtime" / "kept", "k");
  auto old_log = std::make_shared<os::fake::FakeChildLog>();
  app::NodeProcessState server;
  server.child = std::make_unique<os::fake::FakeChild>(old_log);
  box.env.set("ADMIN_API_KEY", "env-admin");

  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_TRUE(answer) << answer.error();
  // Both are needed before the folder is emptied: kill() only asks for the end, while wait()
  // returns once the process is gone and can no longer write there.
  EXPECT_TRUE(old_log->killed);
  EXPECT_TRUE(old_log->waited);
  ASSERT_TRUE(server.child);
  EXPECT_EQ((*answer)["adminKey"], "env-admin");  // the old admin.json is gone; the new child took the env key
  EXPECT_EQ((*answer)["tenantKey"].get<std::string>().size(), 64u);
  EXPECT_NE((*answer)["tenantKey"], "old-tenant");
  EXPECT_EQ(read_text(box.node_home() / "runtime" / "kept"), "k");
}

// A failed wipe must not leave the user without a node: the restart runs anyway, and the wipe's
// error stays in the log.
TEST(ResetNodeData, ALockedEntryStopsTheEmptyingButTheNodeRestarts) {
  Sandbox box;
  FakeTaskScheduler sched;
  task_with_data(box, sched);
  // Only "chats" refuses to go. Listing order is unspecified, so entries before it are deleted and
  // later ones are kept; the test therefore checks nothing but "chats" itself.
  box.remove_entry = [](const fs::path& p) {
    return p.filename() == "chats" ? std::make_error_code(std::errc::device_or_resource_busy) : remove_dir_entry(p);
  };
  app::NodeProcessState server;
  box.log.clear();
  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_TRUE(answer) << answer.error();  // the node is back with an admin key: the reset error is dropped
  EXPECT_EQ((*answer)["adminKey"], "new-admin");
  std::string failure = "删除 " + quoted(box.node_home() / "chats") + " 失败：Device or resource busy";
  EXPECT_EQ(box.log.front(), "debug reset failed: " + failure);
  EXPECT_TRUE(fs::exists(box.node_home() / "chats" / "1.json"));
}

TEST(ResetNodeData, NodeThatNeverComesBack) {
  Sandbox box;
  FakeTaskScheduler sched;
  task_with_data(box, sched);
  // schtasks /Run succeeds here but no node comes up, so the reset uses up its start probes and
  // reports its own message.
  sched.run_starts_node = false;
  app::NodeProcessState server;
  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "清除数据后节点未能启动");
  EXPECT_EQ(box.log.back(), "debug reset: 清除数据后节点未能启动");

  // Now /Run itself fails. The reset then returns before any probing, and since the wipe succeeded
  // there is no earlier error to take precedence over the scheduler's. The task is still found
  // because the first reset kept the runtime folder.
  sched.run_error = "ERROR: denied";
  auto restart_failed = reset_node_data(box.deps(), server, "/ws");
  ASSERT_FALSE(restart_failed);
  EXPECT_EQ(restart_failed.error(), "schtasks /Run VYAgentNode failed: ERROR: denied");
  EXPECT_EQ(box.log.back(), "debug reset: restart failed: schtasks /Run VYAgentNode failed: ERROR: denied");
}

// The new child writes its key file, then never answers: its key must not pass for a node that is back.
TEST(ResetNodeData, AChildThatWroteItsKeysButNeverAnsweredIsAFailure) {
  Sandbox box;
  // Plays a node that gets as far as writing its files, using the folder and keys handed to it in
  // the environment, but is never added to the fake network, so each health probe fails.
  box.runner.on_spawn([&box](const os::SpawnRequest& req) -> Result<std::unique_ptr<os::ChildProcess>> {
    std::map<std::string, std::string> vars(req.env.begin(), req.env.end());
    write_node_files(vars["DATA_DIR"], vars["ADMIN_API_KEY"], vars["TENANT_API_KEY"]);
    return box.runner.make_child();
  });
  write_node_files(box.node_home(), "old-admin", "old-tenant", 8787);
  auto old_log = std::make_shared<os::fake::FakeChildLog>();
  app::NodeProcessState server;
  server.child = std::make_unique<os::fake::FakeChild>(old_log);

  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_FALSE(answer);
  // This text comes from the spawn path, and `reset_node_data` passes it on instead of its general
  // message.
  EXPECT_EQ(answer.error(), "managed server did not become healthy");
  EXPECT_TRUE(fs::exists(box.node_home() / "admin.json"));
  EXPECT_TRUE(old_log->killed);
  EXPECT_FALSE(server.child);  // the unhealthy child was ended, not kept
}

// Deleting a link must remove the link alone. symlink_status looks at the link itself; a plain
// exists() would follow it and could not tell a removed link from a dangling one.
TEST(ResetNodeData, LinksAreRemovedNotFollowed) {
  Sandbox box;
  box.spawned_nodes(true);
  fs::path outside = box.root() / "precious";
  write_text(outside / "file", "keep me");
  fs::create_directories(box.node_home());
  fs::create_directory_symlink(outside, box.node_home() / "linked-folder");
  fs::create_symlink(outside / "file", box.node_home() / "linked-file");
  app::NodeProcessState server;
  ASSERT_TRUE(reset_node_data(box.deps(), server, "/ws"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.node_home() / "linked-folder")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.node_home() / "linked-file")));
  EXPECT_EQ(read_text(outside / "file"), "keep me");
}

// The first half asks `unsafe_to_empty` directly; the second sends the same refusal through the
// whole command.
TEST(ResetNodeData, RefusesToEmptyAFolderThatIsNotTheNodesOwn) {
  Sandbox box;
  os::MapEnv& env = box.env;
  fs::path home = box.root() / "home";
  struct Case {
    const char* name;
    fs::path data;
    std::string workspace;
    const char* reason;
  };
  // Each folder passes the checks that come before its own, since the first match decides the
  // reason. "home/." shows that paths are resolved before they are compared, and "is the
  // workspace" that a folder counts as lying within itself.
  const Case cases[] = {
      {"relative", "data", "/ws", "不是绝对路径"},
      {"empty", "", "/ws", "不是绝对路径"},
      {"root", "/", "/ws", "它是根目录"},
      {"home", home / ".", "/ws", "它是用户主目录"},
      {"holds the workspace", box.root() / "d", (box.root() / "d" / "ws").string(), "它包含工作区"},
      {"is the workspace", box.root() / "d", (box.root() / "d").string(), "它包含工作区"},
      {"holds the state folder", box.root(), "/ws", "它包含应用状态目录"},
  };
  for (const auto& c : cases) {
    auto why = unsafe_to_empty(env, c.data, c.workspace);
    ASSERT_TRUE(why) << c.name << " " << c.data;
    EXPECT_EQ(*why, c.reason) << c.name;
  }
  EXPECT_FALSE(unsafe_to_empty(env, box.node_home(), "/ws"));
  // A workspace elsewhere under the home folder is no obstacle; only one inside the data folder
  // is.
  EXPECT_FALSE(unsafe_to_empty(env, box.node_home(), (home / "VYAgent").string()));

  // Through the command: nothing is deleted, the node is restarted, the refusal is carried.
  FakeTaskScheduler sched;
  sched.attach(box.runner, box.net);
  // The definition names the user's home as the data folder, and the reset takes its target from
  // there, so only the refusal stands between the wipe and the documents.
  write_text(box.node_home() / "runtime" / "service.json", R"({"dataDir":")" + home.string() + R"("})");
  write_text(home / "Documents" / "thesis.docx", "years of work");
  sched.installed = true;
  // Only the data folder and port go into the action, so the other two paths can stay empty.
  sched.action = *node_task_action({{}, home, {}, 8787});
  sched.node.admin_key = "adm";
  app::NodeProcessState server;
  auto answer = reset_node_data(box.deps(), server, "/ws");
  ASSERT_TRUE(answer);  // healthy with an admin key: the error is dropped from the answer
  EXPECT_EQ(read_text(home / "Documents" / "thesis.docx"), "years of work");
  EXPECT_TRUE(box.removed.empty());
  EXPECT_NE(std::find(box.log.begin(), box.log.end(),
                      "debug reset failed: 拒绝清除数据目录 " + quoted(home) + "：它是用户主目录"),
            box.log.end());
}

// A percent sign starts a variable in a batch file, so "100%" must be written as "100%%" to reach
// the node unchanged.
TEST(WorkspaceChange, RewritesTheWrapperAndRestartsTheTaskNode) {
  Sandbox box;
  FakeTaskScheduler sched;
  task_with_data(box, sched);
  // The setup may have run commands of its own; only those from this index on belong to the
  // change.
  size_t before = box.runner.runs().size();
  box.log.clear();
  apply_workspace_to_service(box.deps(), "/new ws 100%");
  EXPECT_NE(read_text(box.node_home() / "runtime" / "vyagent.cmd").find("set \"WORKSPACE=/new ws 100%%\"\r\n"),
            std::string::npos);
  auto runs = box.runner.command_lines();
  std::vector<std::string> programs;
  for (size_t i = before; i < runs.size(); ++i) programs.push_back(runs[i][0] + " " + runs[i][1]);
  // One query, one stop, one start. The single powershell probe listed no process, so no taskkill
  // follows.
  EXPECT_EQ(programs, (Strings{"schtasks /Query", "schtasks /End", "powershell -NoProfile", "schtasks /Run"}));
  EXPECT_TRUE(box.log.empty());
  EXPECT_TRUE(box.clock.sleeps.empty());  // healthy again at the first probe
}

TEST(WorkspaceChange, NothingWithoutATaskAndLoggedFailures) {
  {
    Sandbox box;
    apply_workspace_to_service(box.deps(), "/ws");
    EXPECT_EQ(box.runner.runs().size(), 1u);  // the query only
    EXPECT_TRUE(box.log.empty());
  }
  {
    Sandbox box;
    FakeTaskScheduler sched;
    task_with_data(box, sched);
    box.log.clear();
    // A double quote would end the quoted value in the wrapper, so writing it is refused. As this
    // comes before the stop, the running node is left alone.
    apply_workspace_to_service(box.deps(), "/ws\"&calc");
    ASSERT_EQ(box.log.size(), 1u);
    // rfind from position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(box.log[0].rfind("failed to persist workspace: workspace ", 0), 0u) << box.log[0];
  }
  {
    Sandbox box;
    FakeTaskScheduler sched;
    task_with_data(box, sched);
    sched.run_error = "ERROR: x";
    sched.run_starts_node = false;
    box.log.clear();
    apply_workspace_to_service(box.deps(), "/ws2");
    EXPECT_EQ(
        box.log,
        (Strings{"failed to restart service after workspace change: schtasks /Run VYAgentNode failed: ERROR: x"}));
    EXPECT_TRUE(box.clock.sleeps.empty());  // no probing after a failed restart
  }
}

}  // namespace
}  // namespace vy::node
