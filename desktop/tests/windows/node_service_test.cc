// The node service's calls of the task scheduler's tool, through the real Windows runner, as the tool
// receives them: a stand-in schtasks.exe of ours, first on the path, records its exact command line.
#include <gtest/gtest.h>

#include "node/deps.h"
#include "node/service_task.h"
#include "os/env.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

struct StandIn {
  Folder bin{"bin"};
  Folder work{"node data"};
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

}  // namespace
}  // namespace vy::wintest
