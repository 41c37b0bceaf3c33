/*
 * Runs real shell commands through system_process_runner() and checks what comes back. Tests of
 * run() compare the captured streams and exit code, while tests of spawn_detached() can see a
 * child only through the files it writes, its ChildProcess handle and /proc. Helpers supply an
 * empty directory per test, read files whole and poll for conditions that another process brings
 * about.
 */
#include "os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

namespace vy::os {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs running side by side apart; removing the
// directory first clears what an earlier process with the same id left.
fs::path fresh_dir(const std::string& name) {
  auto dir = fs::path(::testing::TempDir()) / ("vy-os-" + name + "-" + std::to_string(current_pid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gone, or a zombie waiting for whoever adopted it to reap it.
bool process_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // A process that is gone has no stat file, so the failed open leaves the text empty.
  if (text.empty()) return true;
  // The state letter follows the command name, which is in parentheses and may itself contain ')',
  // hence the search from the end. In "42 (sleep) Z 1" the last ')' is at index 9 and the state at
  // 11.
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Tries 200 times with 10 ms pauses, so it gives up after roughly two seconds; the condition is
// called repeatedly and must tolerate that.
bool wait_until(const std::function<bool()>& cond) {
  for (int i = 0; i < 200; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessRunner, RunCapturesBothStreamsAndTheExitCode) {
  auto r = system_process_runner().run({"sh", "-c", "printf out; printf err >&2; exit 3"}, Console::Hidden);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out, "out");
  EXPECT_EQ(r->err, "err");
}

TEST(ProcessRunner, RunReadsLargeOutputOnBothStreamsWithoutBlocking) {
  // More than a pipe holds on each stream: a runner reading one stream after the other would hang.
  auto r = system_process_runner().run(
      {"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero"}, Console::Shown);
  ASSERT_TRUE(r) << r.error();
  // Two of the three head commands write to standard output, 2 x 300000 bytes, and one to standard
  // error.
  EXPECT_EQ(r->out.size(), 600000u);
  EXPECT_EQ(r->err.size(), 300000u);
}

TEST(ProcessRunner, MissingProgramFailsToStartInsteadOfExiting) {
  // The bare name goes through the PATH search, the absolute one does not; both must end in the
  // same start failure.
  for (std::string program : {"vy-no-such-program-xyz", "/nonexistent/dir/schtasks"}) {
    auto r = system_process_runner().run({program, "/Query"}, Console::Hidden);
    ASSERT_FALSE(r) << program;
    EXPECT_NE(r.error().find("No such file"), std::string::npos) << r.error();
    SpawnRequest req;
    req.argv = {program};
    EXPECT_FALSE(system_process_runner().spawn_detached(req)) << program;
  }
}

TEST(ProcessRunner, SignalledProgramReportsAnExitCode) {
  // $$ is the shell's own id, so the shell itself dies from signal 9 and the runner reports 128 +
  // 9 = 137.
  auto r = system_process_runner().run({"sh", "-c", "kill -9 $$"}, Console::Hidden);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, 128 + 9);
}

TEST(ProcessRunner, SpawnGivesEnvironmentFolderAndLogFile) {
  auto dir = fresh_dir("spawn");
  auto log = dir / "child.log";
  { std::ofstream(log) << "old content that must go"; }
  ::setenv("VY_OS_TEST_INHERITED", "kept", 1);
  ::setenv("VY_OS_TEST_REPLACED", "before", 1);
  SpawnRequest req;
  req.argv = {"sh", "-c",
              "echo \"$VY_OS_TEST_INHERITED $VY_OS_TEST_REPLACED $VY_OS_TEST_ADDED $(pwd)\"; echo e >&2; "
              "read line; echo \"stdin:[$line]\""};
  req.env = {{"VY_OS_TEST_REPLACED", "after"}, {"VY_OS_TEST_ADDED", "new value"}};
  req.cwd = dir;
  req.log_file = log;
  auto child = system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  EXPECT_GT((*child)->pid(), 0);
  (*child)->wait();
  // Both streams share one open log file and so one write position, which keeps the lines in
  // order. The brackets are empty because standard input is the null device, where read meets the
  // end at once. The path is canonical since the temporary directory may lie behind a link.
  EXPECT_EQ(slurp(log), "kept after new value " + fs::canonical(dir).string() + "\ne\nstdin:[]\n");
}

TEST(ProcessRunner, SpawnWithUnwritableLogStillStarts) {
  SpawnRequest req;
  req.argv = {"sh", "-c", "echo hi"};
  // The parent folder does not exist, so opening the log fails and the child's output is dropped
  // instead of the start being refused.
  req.log_file = fs::path("/nonexistent/dir/child.log");
  auto child = system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  (*child)->wait();
}

TEST(ProcessRunner, KillEndsTheChildAndWhatItStarted) {
  auto dir = fresh_dir("kill");
  auto pidfile = dir / "grandchild";
  SpawnRequest req;
  // The final wait keeps the shell alive beside its background sleep, so the kill has two
  // processes of one group to end.
  req.argv = {"sh", "-c", "sleep 30 & echo $! > '" + pidfile.string() + "'; wait"};
  auto child = system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  // The shell creates the file before echo fills it, so existence alone could hand stoi an empty
  // string.
  ASSERT_TRUE(wait_until([&] { return fs::exists(pidfile) && fs::file_size(pidfile) > 0; }));
  int grandchild = std::stoi(slurp(pidfile));
  auto started = std::chrono::steady_clock::now();
  (*child)->kill();
  (*child)->wait();
  // Five seconds is far below the sleep's 30, so a sleep that ended by itself cannot satisfy this.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // The wait above reaps only the shell; the orphaned sleep is not our child and has to be watched
  // through /proc.
  EXPECT_TRUE(wait_until([&] { return process_ended(grandchild); })) << "the sleep outlived its parent";
  (*child)->kill();  // after the wait: must not signal whatever now has that id
}

}  // namespace
}  // namespace vy::os
