#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/terminal_text.h"

namespace vy::os {
namespace {

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the program and the processes it starts write on standard error reaches it escaped, to the end, even
// when the program is gone at once: run in a child process of the test, whose standard error is a file.
TEST(TerminalTextFilter, TheProgramAndItsChildrenReachStandardErrorEscapedToTheLastLine) {
  auto file = std::filesystem::path(::testing::TempDir()) / ("vy-stderr-" + std::to_string(::getpid()) + ".txt");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0 || !escape_standard_error().ok()) ::_exit(2);
    const char own[] = "own \x1b]52;c;SGk=\x07 line\n";
    (void)!::write(2, own, sizeof own - 1);
    // A started process, as the web engine's are.
    int code = std::system("printf 'child \\033[2J\\342\\200\\256 end\\n' >&2");
    (void)!::write(2, "last\n", 5);
    ::_exit(code == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The filter passes on what it still holds after the program ended; a bound, not a pace.
  std::string text;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    text = read_text(file);
    if (text.ends_with("last\n")) break;
  }
  EXPECT_EQ(text, "own \\x1b]52;c;SGk=\\x07 line\nchild \\x1b[2J\\u{202e} end\nlast\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vy::os
