/*
 * Checks the commands that the scheduled-task calls hand to the system and what they make of the
 * answers. Each test scripts the runner of its own Sandbox with exit codes and output per command
 * prefix, makes the call through box.deps() and compares the recorded command lines, log and error
 * text. A command without a scripted rule behaves like a missing program. Pauses are recorded by
 * the sandbox's clock, so deadlines are checked by adding up the sleeps.
 */
#include "node/service_task.h"

#include <gtest/gtest.h>

#include "node/testing/fakes.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using os::fake::RecordingRunner;
using testing::Sandbox;
using testing::write_text;
namespace fs = std::filesystem;
using Lines = std::vector<std::vector<std::string>>;

const std::string kNode = app::kNodeProgram;

TEST(NodeTask, QueryNeedsTheTaskAndReadsServiceJson) {
  Sandbox box;
  // The file names only a port, so the data folder expected below has to come from the defaults,
  // which point at the node home.
  write_text(box.node_home() / "runtime" / "service.json", R"({"port":8788})");
  EXPECT_FALSE(query_node_service(box.deps()));  // no schtasks at all
  box.runner.on({"schtasks", "/Query"}, 1);
  EXPECT_FALSE(query_node_service(box.deps()));
  box.runner.on({"schtasks", "/Query"}, 0);
  auto s = query_node_service(box.deps());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->port, 8788);
  EXPECT_EQ(s->data_dir, box.node_home());
  EXPECT_EQ(s->definition, box.node_home() / "runtime" / "service.json");
  for (auto& call : box.runner.runs()) {
    EXPECT_EQ(call.argv, (std::vector<std::string>{"schtasks", "/Query", "/TN", "VYAgentNode"}));
    EXPECT_EQ(call.console, os::Console::Hidden);
  }
}

TEST(NodeTask, CreateRunsSchtasksWithTheAction) {
  Sandbox box;
  NodeServiceState state{"/h/runtime/service.json", "/data dir", "/data dir/node.log", 8790};
  box.runner.on({"schtasks", "/Create"}, 0);
  ASSERT_TRUE(create_node_task(box.deps(), state));
  EXPECT_EQ(box.runner.command_lines(),
            (Lines{{"schtasks", "/Create", "/F", "/SC", "ONLOGON", "/TN", "VYAgentNode", "/TR",
                    "wscript.exe //B \"/data dir/runtime/vyagent.vbs\" serve --host 127.0.0.1 --port 8790 "
                    "--data-dir \"/data dir\""}}));
  EXPECT_EQ(box.runner.runs()[0].console, os::Console::Hidden);
  box.runner.on({"schtasks", "/Create"}, 1);
  auto failed = create_node_task(box.deps(), state);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "schtasks /Create failed");
  // The embedded quote would close the quoted data folder early and turn /RU SYSTEM into an option
  // of its own. The path has to be refused before schtasks starts, so the run count stays at the
  // two earlier calls.
  state.data_dir = "/x\" /RU SYSTEM \"";
  EXPECT_FALSE(create_node_task(box.deps(), state));
  EXPECT_EQ(box.runner.runs().size(), 2u);  // the unquotable one never ran
}

TEST(NodeTask, RunReportsStartAndExitFailures) {
  Sandbox box;
  auto missing = run_node_task(box.deps());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "schtasks /Run VYAgentNode: No such file or directory");
  // The tool's error output goes into the message with its outer blanks and line end cut off. The
  // byte \xff is not valid UTF-8 and becomes the replacement character EF BF BD.
  box.runner.on({"schtasks", "/Run"}, 1, "",
                "  ERROR: The specified task name \"VYAgentNode\" does not exist \xff\r\n");
  auto failed = run_node_task(box.deps());
  ASSERT_FALSE(failed);
  EXPECT_EQ(
      failed.error(),
      "schtasks /Run VYAgentNode failed: ERROR: The specified task name \"VYAgentNode\" does not exist \xEF\xBF\xBD");
  box.runner.on({"schtasks", "/Run"}, 0);
  EXPECT_TRUE(run_node_task(box.deps()));
  EXPECT_EQ(box.runner.command_lines().back(), (std::vector<std::string>{"schtasks", "/Run", "/TN", "VYAgentNode"}));
}

TEST(NodeTask, RuntimeQueryScriptQuotesThePath) {
  auto script = runtime_node_query_script("/Users/O'Neil/AppData/Roaming/VyAgent/runtime/" + kNode);
  ASSERT_TRUE(script);
  // The apostrophe is doubled so that it does not end the PowerShell string. Both sides of the
  // comparison are lower-cased because Windows paths ignore case.
  EXPECT_EQ(*script, "Get-CimInstance Win32_Process -Filter \"Name='" + kNode +
                         "'\" | Where-Object { $_.ExecutablePath -and $_.ExecutablePath.ToLower() -eq "
                         "'/users/o''neil/appdata/roaming/vyagent/runtime/" +
                         kNode + "' } | ForEach-Object { $_.ProcessId }");
  // PowerShell ends a single-quoted string at typographic quotes too.
  auto typographic = runtime_node_query_script("/Users/O\u2019Neil/x\u2018y/" + kNode);
  ASSERT_TRUE(typographic);
  EXPECT_NE(typographic->find("'/users/o\u2019\u2019neil/x\u2018\u2018y/" + kNode + "'"), std::string::npos);
  // A path with a double quote or a line break yields an error instead of a script.
  EXPECT_FALSE(runtime_node_query_script("/a\"b/" + kNode));
  EXPECT_FALSE(runtime_node_query_script("/a\nb/" + kNode));
}

TEST(NodeTask, StopWithoutPowerShellSucceedsAfterEndingTheTask) {
  Sandbox box;
  box.runner.on({"schtasks", "/End"}, 0);
  ASSERT_TRUE(stop_task_and_runtime_nodes(box.deps(), "/d"));
  auto runs = box.runner.runs();
  // One /End and one probe, without a retry: a probe that cannot start counts as having found no
  // node, so the stop succeeds.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"schtasks", "/End", "/TN", "VYAgentNode"}));
  EXPECT_EQ(runs[1].argv[0], "powershell");
  EXPECT_EQ(runs[1].console, os::Console::Shown);
  EXPECT_EQ(box.log, (std::vector<std::string>{"runtime node probe unavailable: No such file or directory"}));
}

TEST(NodeTask, StopEndsRuntimeNodesUntilNoneIsLeft) {
  Sandbox box;
  int probes = 0;
  // The first probe prints two usable ids among noise: the blanks around 5388 are trimmed, the
  // text line and -3 are dropped. The second prints nothing, which ends the loop. schtasks /End
  // has no rule here, so its failure must not keep the nodes from being ended.
  box.runner.on({"powershell"}, [&](auto&) {
    return RecordingRunner::exits(0, ++probes == 1 ? "4120\r\n  5388 \r\nnot a pid\r\n-3\r\n" : "");
  });
  box.runner.on({"taskkill"}, 0);
  ASSERT_TRUE(stop_task_and_runtime_nodes(box.deps(), "/d"));
  Lines expected{
      {"schtasks", "/End", "/TN", "VYAgentNode"},
      {"powershell", "-NoProfile", "-NonInteractive", "-Command", *runtime_node_query_script("/d/runtime/" + kNode)},
      {"taskkill", "/F", "/T", "/PID", "4120"},
      {"taskkill", "/F", "/T", "/PID", "5388"},
      {"powershell", "-NoProfile", "-NonInteractive", "-Command", *runtime_node_query_script("/d/runtime/" + kNode)}};
  EXPECT_EQ(box.runner.command_lines(), expected);
  EXPECT_EQ(box.clock.sleeps, (std::vector<std::chrono::milliseconds>{500ms}));
}

TEST(NodeTask, StopFailsWhenANodeSurvivesTheDeadline) {
  Sandbox box;
  box.runner.on({"powershell"}, 0, "4120\r\n5388\r\n");
  box.runner.on({"taskkill"}, 1);
  auto r = stop_task_and_runtime_nodes(box.deps(), "/d");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "node.exe 仍在运行（pid [4120, 5388]），引擎无法替换；请手动结束该进程后重开应用");
  // At 500 ms a pause this means 29 or 30 rounds before the call gives up and names the ids still
  // listed.
  EXPECT_GE(box.clock.slept(), 14500ms);
  EXPECT_LE(box.clock.slept(), 15000ms);
}

TEST(NodeTask, FailingProbeCountsAsNoNodes) {
  Sandbox box;
  box.runner.on({"powershell"}, 1, "", " Access denied \r\n");
  ASSERT_TRUE(stop_task_and_runtime_nodes(box.deps(), "/d"));
  EXPECT_EQ(box.log, (std::vector<std::string>{"runtime node probe failed: Access denied"}));
}

}  // namespace
}  // namespace vy::node
