// The Windows process runner against real processes.
#include <gtest/gtest.h>

#include "os/process.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

using vy::os::Console;
using vy::os::SpawnRequest;
using vy::os::system_process_runner;

TEST(WindowsProcess, NonAsciiPathsAndArgumentsRoundTrip) {
  Folder dir("目录 é");
  fs::path exe = dir.path / from_utf8("探针 ü.exe");
  fs::copy_file(probe_exe(), exe);
  const std::vector<std::string> args = {"中文 ü", "say \"hi\"", "", "C:\\dir with space\\", "\xF0\x9F\x98\x80"};
  std::vector<std::string> argv = {utf8(exe)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = system_process_runner().run(argv, Console::Hidden);
  ASSERT_TRUE(r) << r.error();
  auto report = parse_report(r->out);
  EXPECT_EQ(report["arg"], args);
  EXPECT_EQ(report["exe"], std::vector<std::string>{utf8(exe)});
}

TEST(WindowsProcess, HiddenChildGetsItsEnvironmentAndExitCode) {
  // Run: the child inherits this process's environment, and its exit code and both streams come back.
  {
    ScopedEnv var("VY_PROBE_VAR", "值 ✓");
    ScopedEnv code("VY_PROBE_EXIT", "7");
    ScopedEnv err("VY_PROBE_STDERR", "错误");
    auto r = system_process_runner().run({utf8(probe_exe())}, Console::Hidden);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, 7);
    EXPECT_EQ(r->err, "错误");
    auto report = parse_report(r->out);
    EXPECT_EQ(report["env"], std::vector<std::string>{"值 ✓"});
    EXPECT_EQ(report["console"], std::vector<std::string>{"none"});
  }
  // Spawn: the request's variables (a name in another case replaces the inherited one), its folder and
  // its log file, created afresh.
  Folder dir("spawn 空间");
  ScopedEnv inherited("vy_probe_var", "inherited");
  SpawnRequest req;
  req.argv = {utf8(probe_exe()), "a b"};
  req.env = {{"VY_PROBE_VAR", "新 value"}};
  req.cwd = dir.path;
  req.log_file = dir.path / "child.log";
  { std::ofstream(*req.log_file) << "old content that must go, longer than the new"; }
  auto child = system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  EXPECT_GT((*child)->pid(), 0);
  (*child)->wait();
  auto report = parse_report(slurp(*req.log_file));
  EXPECT_EQ(report["arg"], std::vector<std::string>{"a b"});
  EXPECT_EQ(report["env"], std::vector<std::string>{"新 value"});
  EXPECT_EQ(report["cwd"], std::vector<std::string>{utf8(dir.path)});
  EXPECT_EQ(report["console"], std::vector<std::string>{"none"});
  EXPECT_EQ(slurp(*req.log_file).rfind("line=", 0), 0u);
}

TEST(WindowsProcess, BothStreamsAreReadTogether) {
  // More than a pipe holds on each stream: reading one after the other would hang.
  auto r = system_process_runner().run({utf8(probe_exe()), "flood", "300000"}, Console::Shown);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, std::string(300000, 'o'));
  EXPECT_EQ(r->err, std::string(300000, 'e'));
}

TEST(WindowsProcess, AMissingProgramFailsToStart) {
  for (std::string program : {"vy-no-such-program-xyz", "C:\\nonexistent\\dir\\schtasks"}) {
    EXPECT_FALSE(system_process_runner().run({program, "/Query"}, Console::Hidden)) << program;
    SpawnRequest req;
    req.argv = {program};
    EXPECT_FALSE(system_process_runner().spawn_detached(req)) << program;
  }
}

TEST(WindowsProcess, AStandInOnThePathIsFoundBeforeTheSystemTool) {
  // wine has a schtasks.exe of its own in the system folder; ours, first on the path, wins.
  Folder dir("bin");
  fs::copy_file(probe_exe(), dir.path / "schtasks.exe");
  ScopedEnv path("PATH", utf8(dir.path) + ";" + vy::os::windows::narrow(_wgetenv(L"PATH") ? _wgetenv(L"PATH") : L""));
  auto r = system_process_runner().run({"schtasks", "/Query", "/TN", "VYAgentNode"}, Console::Hidden);
  ASSERT_TRUE(r) << r.error();
  auto report = parse_report(r->out);
  EXPECT_EQ(report["line"], std::vector<std::string>{"\"schtasks\" /Query /TN VYAgentNode"});
  EXPECT_EQ(report["exe"], std::vector<std::string>{utf8(dir.path / "schtasks.exe")});
}

TEST(WindowsProcess, KillEndsTheChildAndWhatItStarted) {
  Folder dir("kill");
  SpawnRequest req;
  req.argv = {utf8(probe_exe()), "parent"};
  req.log_file = dir.path / "parent.log";
  auto child = system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  // The grandchild's id, once the parent has written it.
  DWORD grandchild = 0;
  for (int i = 0; i < 1000 && !grandchild; ++i) {
    std::string text = slurp(*req.log_file);
    if (text.find('\n') != std::string::npos)
      grandchild = static_cast<DWORD>(std::stoul(text));
    else
      Sleep(10);
  }
  ASSERT_NE(grandchild, 0u);
  HANDLE g = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
  ASSERT_NE(g, nullptr);
  (*child)->kill();
  (*child)->wait();
  EXPECT_EQ(WaitForSingleObject(g, 10000), WAIT_OBJECT_0) << "the grandchild outlived the kill";
  CloseHandle(g);
  (*child)->kill();  // after the wait: nothing happens
}

}  // namespace
}  // namespace vy::wintest
