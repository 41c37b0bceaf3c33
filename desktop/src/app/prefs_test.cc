/*
 * Checks the preferences code at three levels: strict parsing of text, formatting back to text,
 * and the load, save and update calls working on real files. The parse and format tests are pure,
 * while the file tests run through a fixture that points the state folder into a temporary
 * directory. The preferences code keeps one process-wide copy tied to a file path, so after a
 * first load or save of a path, later loads answer from memory. A test that wants to know what is
 * on disk therefore reads the file itself.
 */
#include "app/prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <signal.h>
#include <sys/resource.h>
#endif

#include "app/temp_dir_for_tests.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// Since keep_awake is the only required key, this is the record that the smallest valid text
// gives, with the other fields at their defaults.
DesktopPrefs with_keep_awake(bool keep_awake) {
  DesktopPrefs p;
  p.keep_awake = keep_awake;
  return p;
}

TEST(PrefsParseTest, AcceptsValidTexts) {
  DesktopPrefs full;
  full.workspace = "D:\\工作区";
  full.keep_awake = true;
  full.bubble_visible = false;
  full.bubble_x = -2147483648;
  full.bubble_y = 2147483647;
  DesktopPrefs zero = with_keep_awake(false);
  // An optional holding 0 is not equal to an empty one, so this tells a stored zero coordinate
  // from an absent one.
  zero.bubble_x = 0;

  struct Case {
    const char* name;
    std::string text;
    DesktopPrefs want;
  };
  // The nested keep_awake with value 1 must neither fail the type check nor count as a second key,
  // and Keep_awake is just another unknown key because matching is case-sensitive.
  const Case cases[] = {
      {"only keep_awake", R"({"keep_awake":true})", with_keep_awake(true)},
      {"all keys",
       R"({"workspace":"D:\\工作区","keep_awake":true,"bubble_visible":false,"bubble_x":-2147483648,"bubble_y":2147483647})",
       full},
      {"any key order, explicit nulls",
       R"({"bubble_y":null,"bubble_x":null,"workspace":null,"bubble_visible":true,"keep_awake":false})",
       with_keep_awake(false)},
      {"white space between tokens and after the object", " {\n\t\"keep_awake\" : true\r\n}\n \t\r",
       with_keep_awake(true)},
      {"minus zero is an integer", R"({"keep_awake":false,"bubble_x":-0})", zero},
      {"unknown keys skipped with their values",
       R"({"extra":{"keep_awake":1,"a":[1,{"b":2.5}]},"keep_awake":true,"z":null,"Keep_awake":"x"})",
       with_keep_awake(true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_desktop_prefs(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // Equality covers the whole record, so a key missing from the text must also have left its
    // field at the default.
    EXPECT_EQ(*parsed, c.want);
  }
}

TEST(PrefsParseTest, RejectsInvalidTexts) {
  // The coordinate cases step past successive limits: 2147483648 is one above the 32-bit maximum,
  // 9223372036854775808 one above the signed 64-bit maximum, and 18446744073709551616 one above
  // the unsigned 64-bit maximum. 1e1 equals ten but is still refused, as it is not written as an
  // integer.
  const char* const cases[] = {
      // not one JSON object
      "",
      "  \n",
      "not json",
      "{",
      R"({"keep_awake":true,})",
      "[]",
      "null",
      "true",
      R"("text")",
      "{\"keep_awake\":true /* note */}",
      // keep_awake missing (keys are case-sensitive)
      "{}",
      R"({"workspace":"/w","bubble_x":1})",
      R"({"Keep_awake":true})",
      // wrong types
      R"({"keep_awake":"true"})",
      R"({"keep_awake":null})",
      R"({"keep_awake":1})",
      R"({"keep_awake":true,"bubble_visible":null})",
      R"({"keep_awake":true,"workspace":5})",
      R"({"keep_awake":true,"workspace":["/w"]})",
      R"({"keep_awake":true,"bubble_x":"12"})",
      R"({"keep_awake":true,"bubble_y":true})",
      R"({"keep_awake":true,"bubble_x":{}})",
      // bubble coordinates that are not 32-bit integer literals
      R"({"keep_awake":true,"bubble_x":12.0})",
      R"({"keep_awake":true,"bubble_x":1e1})",
      R"({"keep_awake":true,"bubble_y":1E1})",
      R"({"keep_awake":true,"bubble_x":2147483648})",
      R"({"keep_awake":true,"bubble_y":-2147483649})",
      R"({"keep_awake":true,"bubble_x":9223372036854775808})",
      R"({"keep_awake":true,"bubble_x":-9223372036854775809})",
      R"({"keep_awake":true,"bubble_x":18446744073709551616})",
      // a key given twice, known or not
      R"({"keep_awake":true,"keep_awake":true})",
      R"({"keep_awake":true,"bubble_x":1,"bubble_x":1})",
      R"({"keep_awake":true,"extra":1,"extra":2})",
      // anything but space, tab, LF, CR after the object
      R"({"keep_awake":true} x)",
      R"({"keep_awake":true}{"keep_awake":false})",
      "{\"keep_awake\":true}\f",
      "{\"keep_awake\":true}\v",
      // a byte order mark, invalid UTF-8
      "\xEF\xBB\xBF{\"keep_awake\":true}",
      "{\"keep_awake\":true,\"workspace\":\"\xff\"}",
  };
  // These C strings end at their first NUL, so a text containing one cannot be listed here. The
  // check after the loop passes an explicit length of 20: 19 bytes of JSON plus the NUL.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_desktop_prefs(text).ok());
  }
  // A NUL after the object.
  EXPECT_FALSE(parse_desktop_prefs(std::string_view("{\"keep_awake\":true}\0", 20)).ok());
}

TEST(PrefsFormatTest, WritesCompactOrderedJson) {
  EXPECT_EQ(format_desktop_prefs(DesktopPrefs{}),
            R"({"workspace":null,"keep_awake":false,"bubble_visible":true,"bubble_x":null,"bubble_y":null})");

  DesktopPrefs p;
  // Backslash, quote and the 0x01 control byte need escapes in JSON, whereas the Chinese
  // characters and the slash must come out unchanged.
  p.workspace = "C:\\Users\\张三\\\"q\"\x01/";
  p.keep_awake = true;
  p.bubble_visible = false;
  p.bubble_x = -20;
  p.bubble_y = 2147483647;
  std::string text = format_desktop_prefs(p);
  EXPECT_EQ(text, R"({"workspace":"C:\\Users\\张三\\\"q\"\u0001/","keep_awake":true,"bubble_visible":false,)"
                  R"("bubble_x":-20,"bubble_y":2147483647})");
  auto back = parse_desktop_prefs(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, p);
}

// The byte 0xFF never occurs in UTF-8. The formatter replaces it with U+FFFD, so the text stays
// parseable but the original path does not survive the round trip.
TEST(PrefsFormatTest, NonUtf8WorkspaceDoesNotThrow) {
  DesktopPrefs p;
  p.workspace = "/home/\xff";
  auto back = parse_desktop_prefs(format_desktop_prefs(p));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->workspace, "/home/\xEF\xBF\xBD");
}

// Supplies paths, an environment and raw file access below one temporary directory. The state
// folder is two levels deep and is not created up front, so a test that saves first also exercises
// folder creation.
class PrefsFileTest : public ::testing::Test {
 protected:
  fs::path state() const { return dir_.path() / "state" / "nested"; }
  fs::path file() const { return state() / "desktop.json"; }
  os::MapEnv env() const { return os::MapEnv{{"VYAGENT_STATE_DIR", state().string()}}; }

  // Goes around the preferences code and leaves its copy in memory alone, so a load sees this text
  // only if the path has not been loaded or saved before.
  void write(const std::string& text) {
    fs::create_directories(state());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Returns the bytes on disk, or an empty string when the file cannot be opened.
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Lists every entry, so a leftover temporary file or a log folder shows up in the comparison.
  // The folder must exist, otherwise the iterator throws.
  std::set<std::string> files_in_state() const {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(state())) names.insert(e.path().filename().string());
    return names;
  }

  test_support::TempDir dir_;
};

DesktopPrefs sample() {
  DesktopPrefs p;
  p.workspace = "/home/李/VYAgent";
  p.keep_awake = true;
  p.bubble_x = 1500;
  p.bubble_y = -12;
  return p;
}

TEST_F(PrefsFileTest, LoadGivesDefaultsForMissingOrBrokenFiles) {
  EXPECT_EQ(load_desktop_prefs(env()), DesktopPrefs{});  // no folder, no file
  // A missing file is the normal first start: loading it creates nothing, not even a folder for
  // the log.
  EXPECT_FALSE(fs::exists(state()));

  // One bad field loses the whole record, workspace included; the file is kept aside for the user and the
  // reason logged, and the next save does not touch it. Each case has a state folder of its own, as the
  // preferences are read once per folder.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* logged;
  };
  // The inner lambda captures the text by value because it runs long after this call has returned.
  auto text = [](std::string t) { return [t](const fs::path& f) { std::ofstream(f, std::ios::binary) << t; }; };
  // The huge case is 2 MiB of spaces against a limit of 1 MiB, so it is refused for its size
  // before any parsing.
  const Case cases[] = {
      {"empty", text(""), "desktop.json is unusable ("},
      {"fraction", text(R"({"workspace":"/w","keep_awake":true,"bubble_x":12.0})"), "bubble_x"},
      {"no keep_awake", text(R"({"workspace":"/w","bubble_visible":false})"), "keep_awake"},
      {"two objects", text("{\"keep_awake\":true}\n{}"), "desktop.json is unusable ("},
      {"not UTF-8", text("{\"keep_awake\":true,\"workspace\":\"\xFF\"}"), "(not UTF-8 text)"},
      {"folder", [](const fs::path& f) { fs::create_directories(f); }, "not a regular file"},
#if defined(__unix__)
      // A FIFO would block a plain read for ever, before any window exists.
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
      {"link", [](const fs::path& f) { fs::create_symlink("/etc/hostname", f); }, "symbolic link"},
#endif
      {"huge", text(std::string(2 << 20, ' ')), "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path state = dir_.path() / c.name;
    os::MapEnv env{{"VYAGENT_STATE_DIR", state.string()}};
    fs::create_directories(state);
    c.plant(state / "desktop.json");
    EXPECT_EQ(load_desktop_prefs(env), DesktopPrefs{});
    std::vector<fs::path> aside;
    for (auto& e : fs::directory_iterator(state))
      if (e.path().filename().string().starts_with("desktop.json.broken-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    // Looks at the entry itself without following it; a plain exists would report a dangling link
    // as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(state / "desktop.json")));
    // The log lies in the case's own state folder, so its first line belongs to this case.
    std::ifstream log(state / "logs" / "desktop.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    EXPECT_NE(line.find("kept aside as"), std::string::npos) << line;

    save_desktop_prefs(sample(), env);
    EXPECT_TRUE(fs::exists(fs::symlink_status(aside[0])));
    // The successful save has refreshed the copy in memory, so this load gives the sample and not
    // the defaults cached after the broken file.
    EXPECT_EQ(load_desktop_prefs(env), sample());
  }
}

TEST_F(PrefsFileTest, ReadOnceThenKeptInMemory) {
  write(R"({"keep_awake":true})");
  EXPECT_TRUE(load_desktop_prefs(env()).keep_awake);
  // Edited behind the program's back: the copy in memory still answers, and the next update starts from it.
  write(R"({"keep_awake":false,"workspace":"/elsewhere"})");
  EXPECT_TRUE(load_desktop_prefs(env()).keep_awake);
  update_desktop_prefs([](DesktopPrefs& p) { p.bubble_x = 5; }, env());
  // keep_awake stays true and the workspace stays null, which shows that the update wrote the
  // cached record plus its one change and merged nothing from the edited file.
  EXPECT_EQ(read(), format_desktop_prefs([] {
              DesktopPrefs p = with_keep_awake(true);
              p.bubble_x = 5;
              return p;
            }()));
  // The rename puts a new file in place, so the result is readable and writable by the owner
  // alone, whatever mode the planted file had.
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PrefsFileTest, SaveThenLoadRoundTrips) {
  save_desktop_prefs(sample(), env());  // creates the missing folders
  // Compares the bytes on disk, since the load that follows would be answered from memory.
  EXPECT_EQ(read(), format_desktop_prefs(sample()));
  EXPECT_EQ(load_desktop_prefs(env()), sample());

  DesktopPrefs changed = sample();
  changed.workspace.reset();
  save_desktop_prefs(changed, env());
  EXPECT_EQ(load_desktop_prefs(env()), changed);
  EXPECT_EQ(files_in_state(), std::set<std::string>{"desktop.json"});  // no temporary file left
}

// The record has no place for a key it does not know, so loading and saving unchanged still
// removes theme from the file.
TEST_F(PrefsFileTest, SaveDropsUnknownKeys) {
  write("{\"keep_awake\":true,\"theme\":\"dark\"}\n");
  save_desktop_prefs(load_desktop_prefs(env()), env());
  EXPECT_EQ(read(), format_desktop_prefs(with_keep_awake(true)));
}

TEST_F(PrefsFileTest, UnusableStateFolderIsSilent) {
  // The state folder would have to be created under a regular file.
  std::ofstream(dir_.path() / "plain") << "x";
  os::MapEnv env{{"VYAGENT_STATE_DIR", (dir_.path() / "plain" / "state").string()}};
  save_desktop_prefs(sample(), env);
  update_desktop_prefs([](DesktopPrefs& p) { p.keep_awake = true; }, env);
  // Neither failed write may reach the copy in memory: the update changed only its own record, so
  // the defaults remain.
  EXPECT_EQ(load_desktop_prefs(env), DesktopPrefs{});
}

TEST_F(PrefsFileTest, ReadOnlyFolderKeepsTheOldFile) {
  save_desktop_prefs(sample(), env());
  if (!test_support::make_read_only(state())) GTEST_SKIP() << "this user can write to read-only folders";
  save_desktop_prefs(DesktopPrefs{}, env());
  // Answered from memory, so this shows that the failed save did not move the copy on to the
  // defaults.
  EXPECT_EQ(load_desktop_prefs(env()), sample());
  EXPECT_EQ(files_in_state(), std::set<std::string>{"desktop.json"});
}

#if defined(__unix__)
// A write that fails halfway (here: the file size limit, as a full disk would) must leave the old file
// whole: writing desktop.json in place would have left a truncated file that reads as the defaults.
TEST_F(PrefsFileTest, FailedWriteKeepsTheOldFile) {
  save_desktop_prefs(sample(), env());

  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Ten bytes is less than any formatted record. Only the soft limit is lowered, because an
  // unprivileged process could not raise the hard limit again.
  small.rlim_cur = 10;
  // By default this signal ends the process; when it is ignored, the oversized write fails with an
  // error that the save can handle.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  DesktopPrefs other = sample();
  other.workspace = "/elsewhere";
  save_desktop_prefs(other, env());
  // Restored before the checks, so that neither their output nor later tests run under the tiny
  // limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(load_desktop_prefs(env()), sample());
  EXPECT_EQ(files_in_state(), std::set<std::string>{"desktop.json"});
}
#endif

TEST_F(PrefsFileTest, ConcurrentUpdatesLoseNothing) {
  save_desktop_prefs(sample(), env());
  constexpr int kThreads = 4, kUpdates = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // Each update is a read, an increment and a write under one lock. With a separate load and
      // save, two threads could both read 1500 and both store 1501, losing one step.
      for (int i = 0; i < kUpdates; ++i)
        update_desktop_prefs([](DesktopPrefs& p) { p.bubble_x = p.bubble_x.value_or(0) + 1; }, env());
    });
  for (auto& t : threads) t.join();

  DesktopPrefs want = sample();
  // 4 threads with 25 updates each add 100, so 1500 must become exactly 1600.
  want.bubble_x = 1500 + kThreads * kUpdates;
  EXPECT_EQ(load_desktop_prefs(env()), want);
  EXPECT_EQ(files_in_state(), std::set<std::string>{"desktop.json"});
}

}  // namespace
}  // namespace vy::app
