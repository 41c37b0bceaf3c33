/*
 * Runs log_line with a given environment and clock and compares its two outputs, the captured
 * standard error and the log file read back, as exact text. The fixture points the state folder
 * into a temporary folder, so each test starts without a log and the lines logged by one test pile
 * up in one file. Capture of standard error starts before the calls and ends before the checks.
 * The later tests put the state folder where it cannot be written and expect the echo alone to
 * survive.
 */
#include "app/desktop_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/temp_dir_for_tests.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// Binary mode keeps the bytes as written, line ends included. A file that cannot be opened reads
// as "", so a missing log fails a comparison with expected lines instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The environment holds the state folder variable and nothing else, so a log path built from it
// stays inside dir_ and does not reach the real log of whoever runs the tests.
class LogLineTest : public ::testing::Test {
 protected:
  os::MapEnv env_for(const fs::path& state) { return os::MapEnv{{"VYAGENT_STATE_DIR", state.string()}}; }
  test_support::TempDir dir_;
};

TEST_F(LogLineTest, AppendsTimestampedLinesAndEchoesToStderr) {
  auto env = env_for(dir_.path() / "state");
  EXPECT_EQ(desktop_log_path(env), dir_.path() / "state" / "logs" / "desktop.log");

  ::testing::internal::CaptureStderr();
  log_line("desktop shell start: 任务球", env, system_clock::time_point(seconds(1700000000)));
  // The time is cut, not rounded: 1700000001.999 is logged as 1700000001. An empty message still
  // makes a record, with the space after the bracket kept.
  log_line("", env, system_clock::time_point(seconds(1700000001) + milliseconds(999)));  // whole seconds
  log_line("before the epoch", env, system_clock::time_point(seconds(-5)));
  std::string err = ::testing::internal::GetCapturedStderr();

  // The echo carries no time, so the clock values show only in the file.
  EXPECT_EQ(err, "[vyagent] desktop shell start: 任务球\n[vyagent] \n[vyagent] before the epoch\n");
  EXPECT_EQ(read_file(desktop_log_path(env)),
            "[1700000000] desktop shell start: 任务球\n[1700000001] \n[0] before the epoch\n");
}

TEST_F(LogLineTest, ControlCharactersCannotForgeALine) {
  auto env = env_for(dir_.path() / "state");
  ::testing::internal::CaptureStderr();
  // A marker path with a line break in it, as an attacker would plant it.
  log_line("update applied: /tmp/x\n[1700000000] desktop shell start: http=evil", env,
           system_clock::time_point(seconds(1700000000)));
  // The NUL is added as a char because a literal turned into a std::string would end at it. The
  // byte runs are U+0085, U+2028 and U+2029, which some readers treat as line ends though they are
  // not '\n'.
  log_line(std::string("tab\tcr\rnul") + '\0' + "esc\x1b del\x7f nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9 任务", env,
           system_clock::time_point(seconds(1700000001)));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(desktop_log_path(env)),
            "[1700000000] update applied: /tmp/x\\n[1700000000] desktop shell start: http=evil\n"
            "[1700000001] tab\\tcr\\rnul\\u{0}esc\\u{1b} del\\u{7f} nel\\u{85} ls\\u{2028} ps\\u{2029} 任务\n");
  // Two calls, two line breaks: the echo is built from the same escaped text as the file line, so
  // neither output can gain a record.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
  // Only the user may read the log or list its folder.
  EXPECT_EQ(fs::status(desktop_log_path(env)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Both levels were missing before the first call, so each must have been created private, not
  // just the innermost folder. Folders need the execute bit as well, hence owner_all where the
  // file has read and write.
  EXPECT_EQ(fs::status(dir_.path() / "state").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir_.path() / "state" / "logs").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Fields that come from outside (a marker's version, browser arguments) reach the log unquoted: every
// character that could rewrite what a terminal or an editor shows is escaped like a C0 control.
TEST_F(LogLineTest, InvisibleControlsAreEscapedWhereverTheyStand) {
  auto env = env_for(dir_.path() / "state");
  // Some literals below are split after a hex escape because the escape takes every hex digit that
  // follows: "\x9B31m" would be read as one oversized value, not as the byte 9B and the text 31m.
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  } cases[] = {
      {"C0 and DEL", "a\x01" "b\x1b[2Jc\x7f", "a\\u{1}b\\u{1b}[2Jc\\u{7f}"},
      {"C1 controls, first, CSI and last", "\xC2\x80 \xC2\x9B" "31m \xC2\x9F", "\\u{80} \\u{9b}31m \\u{9f}"},
      {"bidi embeddings and overrides", "exe=\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xADx\xE2\x80\xAEgpj.exe",
       "exe=\\u{202a}\\u{202b}\\u{202c}\\u{202d}x\\u{202e}gpj.exe"},
      {"bidi isolates", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9", "\\u{2066}a\\u{2067}b\\u{2068}c\\u{2069}"},
      {"bidi marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u{200e}\\u{200f}\\u{61c}"},
      {"a byte that is not UTF-8", "v\x9B" "1 \xE4", "v\\x9b1 \\xe4"},
      {"printable text stays", "0.3.26 ü 任务 \xF0\x9F\x98\x80 \xC2\xA0", "0.3.26 ü 任务 \xF0\x9F\x98\x80 \xC2\xA0"},
  };
  // All cases append to the same log, so the expected text grows with each and the file is
  // compared once, at the end.
  std::string want;
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    log_line(c.message, env, system_clock::time_point(seconds(7)));
    want += "[7] " + c.logged + "\n";
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(desktop_log_path(env)), want);
  // One line break per case shows that no message, whatever it held, split its echo.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(std::size(cases)));
}

TEST_F(LogLineTest, UnwritableStateFolderReachesStderrOnly) {
  // The logs folder would have to be created under a regular file.
  std::ofstream(dir_.path() / "plain") << "x";
  auto env = env_for(dir_.path() / "plain" / "state");
  ::testing::internal::CaptureStderr();
  log_line("still here", env, system_clock::now());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vyagent] still here\n");
  // log_line ignores the failed folder creation and the failed append, so the absent file is the
  // only trace of the failure.
  EXPECT_FALSE(fs::exists(desktop_log_path(env)));
}

TEST_F(LogLineTest, ReadOnlyStateFolderReachesStderrOnly) {
  auto state = dir_.path() / "state";
  fs::create_directories(state);
  // Permission bits do not stop every user, root for one. The state folder has to exist before it
  // is locked, so that creating "logs" inside it is the step that fails.
  if (!test_support::make_read_only(state)) GTEST_SKIP() << "this user can write to read-only folders";
  ::testing::internal::CaptureStderr();
  log_line("still here", env_for(state), system_clock::now());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[vyagent] still here\n");
  EXPECT_FALSE(fs::exists(state / "logs"));
}

}  // namespace
}  // namespace vy::app
