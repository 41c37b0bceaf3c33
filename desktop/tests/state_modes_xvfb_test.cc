// The real program closes the state folder an earlier version left open. Its state folder, the web engine's
// storage below it (which holds the Hub sign-in) and the storage's files are made 0755 and 0644 first, as
// an earlier build left them; once the program has started on a virtual display, the folders are 0700 and
// the files 0600, and a file outside that a link in the storage points to is untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/build_paths.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(StateModesXvfb, APreMadeOpenStateFolderIsClosedAtStart) {
  fs::path root = test_support::private_world("vy-state-modes-xvfb");
  fs::path state = root / "state", storage = state / "webview", outside = root / "outside.txt";
  fs::create_directories(storage / "localstorage");
  std::ofstream(storage / "localstorage" / "vyagent_localhost_0.localstorage") << "token";
  std::ofstream(storage / "cookies.sqlite") << "cookies";
  std::ofstream(state / "desktop.json") << R"({"keep_awake":false,"bubble_visible":false})";
  std::ofstream(outside) << "not the program's";
  fs::create_symlink(outside, storage / "link");
  for (const auto& d : {state, storage, storage / "localstorage"}) ::chmod(d.c_str(), 0755);
  for (const auto& f : {storage / "localstorage" / "vyagent_localhost_0.localstorage", storage / "cookies.sqlite", outside})
    ::chmod(f.c_str(), 0644);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(build_paths::kVyagentBin, build_paths::kVyagentBin, nullptr);
    ::_exit(127);
  }
  // Up once the main page has asked for the node (the no-node panel of this world), well after start.
  fs::path log = state / "logs" / "desktop.log";
  bool up = false;
  int status = 0;
  for (int i = 0; i < 1200 && !up; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended by itself: " << status;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    up = text.str().find("desktop shell start") != std::string::npos;
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, up ? SIGTERM : SIGKILL);
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(up) << "the program never started";

  EXPECT_EQ(mode_of(state), 0700u);
  EXPECT_EQ(mode_of(storage), 0700u);
  EXPECT_EQ(mode_of(storage / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(storage / "localstorage" / "vyagent_localhost_0.localstorage"), 0600u);
  EXPECT_EQ(mode_of(storage / "cookies.sqlite"), 0600u);
  EXPECT_EQ(mode_of(state / "logs"), 0700u);
  EXPECT_EQ(mode_of(outside), 0644u) << "a link's target is not the program's";
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
