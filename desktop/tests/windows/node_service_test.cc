// The node service's calls of the task scheduler's tool, through the real Windows runner, as the tool
// receives them: a stand-in schtasks.exe of ours, first on the path, records its exact command line.
#include <gtest/gtest.h>

#include "node/deps.h"
#include "node/service_task.h"
#include "node/wrappers.h"
#include "os/env.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

struct StandIn {
  Folder bin{"bin"};
  Folder work{"node 数据"};
  fs::path record = work.path / "schtasks-calls.txt";
  ScopedEnv path{"PATH", ""};
  ScopedEnv record_env{"VY_PROBE_RECORD", utf8(record)};
  StandIn() {
    fs::copy_file(probe_exe(), bin.path / "schtasks.exe");
    // Only the stand-in's folder and the system folder (which the runner always searches last).
    SetEnvironmentVariableW(L"PATH", bin.path.c_str());
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(record));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

vy::node::Deps windows_deps() {
  vy::node::Deps deps;
  deps.env = &vy::os::system_env();
  deps.runner = &vy::os::system_process_runner();
  deps.has_task_scheduler = true;
  return deps;
}

TEST(WindowsNodeService, SchtasksGetsTheExactCommandLines) {
  StandIn tool;
  auto deps = windows_deps();
  vy::node::NodeServiceState state;
  state.data_dir = tool.work.path;
  state.port = 8790;
  ASSERT_TRUE(vy::node::create_node_task(deps, state));
  ASSERT_TRUE(vy::node::run_node_task(deps));
  const std::string data = utf8(tool.work.path);
  const std::string vbs = utf8(tool.work.path / "runtime" / "vyagent.vbs");
  const std::vector<std::string> expected = {
      "\"schtasks\" /Create /F /SC ONLOGON /TN VYAgentNode /TR \"wscript.exe //B \\\"" + vbs +
          "\\\" serve --host 127.0.0.1 --port 8790 --data-dir \\\"" + data + "\\\"\"",
      "\"schtasks\" /Run /TN VYAgentNode",
  };
  EXPECT_EQ(tool.calls(), expected);
}

TEST(WindowsNodeService, SchtasksFailuresCarryTheToolsAnswer) {
  StandIn tool;
  auto deps = windows_deps();
  {
    ScopedEnv code("VY_PROBE_EXIT", "1");
    ScopedEnv text("VY_PROBE_STDERR", "ERROR: The system cannot find the file specified.\r\n");
    auto run = vy::node::run_node_task(deps);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "schtasks /Run VYAgentNode failed: ERROR: The system cannot find the file specified.");
    EXPECT_EQ(vy::node::query_node_service(deps), std::nullopt);
  }
  EXPECT_NE(vy::node::query_node_service(deps), std::nullopt);
  EXPECT_EQ(tool.calls().back(), "\"schtasks\" /Query /TN VYAgentNode");
}

TEST(WindowsNodeService, TheTasksBatchFileHasWindowsPaths) {
  // As the task runs it: backslashes from the Windows path joins, every % doubled (cmd.exe would expand it
  // even inside quotes), the workspace as given.
  fs::path data = from_utf8("C:\\Users\\A B\\50% off\\数据");
  auto text = vy::node::task_cmd_text("C:\\Users\\李\\VYAgent", data, data / "runtime", "tk");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "@echo off\r\n"
            "set \"WORKSPACE=C:\\Users\\李\\VYAgent\"\r\n"
            "set \"DATA_DIR=C:\\Users\\A B\\50%% off\\数据\"\r\n"
            "set \"NODE_MODE=desktop\"\r\n"
            "set \"TENANT_ID=desktop\"\r\n"
            "set \"TENANT_API_KEY=tk\"\r\n"
            "set \"NODE_ENV=production\"\r\n"
            "set \"VYAGENT_AUTO_UPDATE=0\"\r\n"
            "set \"VYAGENT_UPDATE_CHANNEL=stable\"\r\n"
            "cd /d \"C:\\Users\\A B\\50%% off\\数据\"\r\n"
            "\"C:\\Users\\A B\\50%% off\\数据\\runtime\\node.exe\" "
            "\"C:\\Users\\A B\\50%% off\\数据\\runtime\\dist\\server\\index.js\" %* "
            ">> \"C:\\Users\\A B\\50%% off\\数据\\node.log\" 2>&1\r\n");
}

}  // namespace
}  // namespace vy::wintest
