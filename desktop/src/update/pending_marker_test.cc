/*
 * Runs the marker code against real files: the fixture points VYAGENT_STATE_DIR into a temporary
 * folder, so writing and the start-up check find marker and log there. A test puts down a marker,
 * calls the check and judges it by its answer, by whether the file is still there and by what the
 * log holds. Loops over several cases wipe the state folder first, since a leftover marker or log
 * line would decide the next case.
 */
#include "update/pending_marker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/temp_dir_for_tests.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

class PendingMarkerTest : public ::testing::Test {
 protected:
  // Has to come before the first call that looks up the state folder. The folder itself does not
  // exist yet, so a first write must create it.
  void SetUp() override { setenv("VYAGENT_STATE_DIR", state_.string().c_str(), 1); }
  void TearDown() override { unsetenv("VYAGENT_STATE_DIR"); }

  fs::path marker() const { return state_ / "pending-update.json"; }
  std::string log() const { return read_text_file(state_ / "logs" / "desktop.log"); }
  void put_marker(const std::string& version) {
    fs::create_directories(state_);
    write_text_file(marker(), *format_pending_marker({version, "C:\\Old\\VYAgent.exe", 1797185401000}));
  }

  // dir_ has to stay above state_: members are initialised in declaration order, and state_ is
  // built from its path.
  app::test_support::TempDir dir_;
  fs::path state_ = dir_.path() / "state";
  RunningInstall install_{"/opt/vyagent/vyagent", fs::path("/opt/vyagent"), {fs::path("/home/u/.local/VYAgent")}};
};

TEST_F(PendingMarkerTest, IsWrittenInTheExactFormatAndReadBack) {
  write_pending_update("0.3.26", RunningInstall{"C:\\Program Files\\VYAgent\\VYAgent.exe", {}, {}},
                       std::chrono::system_clock::time_point(std::chrono::milliseconds(1797185401000)));
  std::string text = read_text_file(marker());
  EXPECT_EQ(text,
            "{\n  \"version\": \"0.3.26\",\n  \"exe\": \"C:\\\\Program Files\\\\VYAgent\\\\VYAgent.exe\",\n"
            "  \"at\": 1797185401000\n}");
  auto back = parse_pending_marker(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, (PendingUpdateMarker{"0.3.26", "C:\\Program Files\\VYAgent\\VYAgent.exe", 1797185401000}));

  // Replaces the marker written above. Three seconds before the epoch would be -3000 ms, which the
  // unsigned field cannot hold, so 0 is written.
  write_pending_update("0.3.27", install_, std::chrono::system_clock::time_point(std::chrono::seconds(-3)));
  EXPECT_EQ(parse_pending_marker(read_text_file(marker()))->at, 0u) << "a clock before 1970 gives 0";
}

TEST_F(PendingMarkerTest, AFailedWriteIsLoggedAndNothingElse) {
  // Only the marker's own name is blocked; the log in the same state folder can still be written.
  fs::create_directories(marker());  // a folder where the file should go
  write_pending_update("0.3.26", install_, std::chrono::system_clock::now());
  EXPECT_NE(log().find("update marker write failed: "), std::string::npos);
}

TEST_F(PendingMarkerTest, StartUpCheckComparesTheRunningVersion) {
  struct Case {
    std::string marker_version, running;
    bool answered;  // the update did not take effect: marker answered and kept
  };
  // An equal or higher running version counts as applied. So do the last two cases, where one side
  // is no usable version number: the marker is deleted, not answered.
  for (const auto& c : {Case{"0.3.26", "0.3.26", false}, Case{"0.3.26", "0.3.27", false},
                        Case{"0.3.26", "0.3.25", true}, Case{"", "0.3.25", false},
                        Case{"0.3.26", "not a version", false}}) {
    SCOPED_TRACE(c.marker_version + " vs " + c.running);
    fs::remove_all(state_);
    put_marker(c.marker_version);
    auto answer = check_pending_update(c.running, install_);
    EXPECT_EQ(answer.has_value(), c.answered);
    EXPECT_EQ(fs::exists(marker()), c.answered);
    if (c.answered) {
      EXPECT_EQ(answer->version, c.marker_version);
      EXPECT_NE(log().find("update NOT applied: expected 0.3.26, still 0.3.25 (marker_exe=C:\\Old\\VYAgent.exe, "
                           "current_exe=/opt/vyagent/vyagent, install_dir=Some(\"/opt/vyagent\"))"),
                std::string::npos)
          << log();
      EXPECT_NE(log().find("legacy install detected: /home/u/.local/VYAgent（旧快捷方式/旧登录自启可能仍指向它）"),
                std::string::npos);
      EXPECT_EQ(log().find("update applied"), std::string::npos);
    } else {
      EXPECT_NE(log().find("update applied: " + c.marker_version + " -> " + c.running + "\n"), std::string::npos)
          << log();
    }
  }
}

TEST_F(PendingMarkerTest, AnUnreadableMarkerIsLeftAloneSilently) {
  const std::string good = R"({"version": "0.3.26", "exe": "e", "at": 5})";
  // The `at` cases break one rule each: no negative sign, no fraction, no exponent, and no value
  // of 2^64, which is one more than the field can hold.
  for (const std::string& text : {
           good + " x",                                           // text after the object
           good + "{}",                                           // a second object
           std::string(R"({"version": "0.3.26", "exe": "e"})"),  // a key missing
           std::string(R"({"version": "0.3.26", "exe": "e", "at": -1})"),
           std::string(R"({"version": "0.3.26", "exe": "e", "at": 5.0})"),
           std::string(R"({"version": "0.3.26", "exe": "e", "at": 5e3})"),
           std::string(R"({"version": "0.3.26", "exe": "e", "at": 18446744073709551616})"),
           std::string(R"({"version": "0.3.26", "version": "0.3.27", "exe": "e", "at": 5})"),
           std::string(R"({"version": 3, "exe": "e", "at": 5})"),
           std::string(R"(["0.3.26"])"),
           std::string("{\"version\": \"\xff\", \"exe\": \"e\", \"at\": 5}"),
       }) {
    fs::remove_all(state_);
    fs::create_directories(state_);
    write_text_file(marker(), text);
    EXPECT_EQ(check_pending_update("0.3.25", install_), std::nullopt) << text;
    EXPECT_EQ(read_text_file(marker()), text);
    // Logging would have created this folder, so its absence shows that not a single line was
    // written.
    EXPECT_FALSE(fs::exists(state_ / "logs")) << text;
  }
  fs::remove_all(state_);
  EXPECT_EQ(check_pending_update("0.3.25", install_), std::nullopt) << "no marker at all";
}

// Whatever sits under the marker's name that is no small regular file is not read: a FIFO would block
// the start-up for ever, a link would lead out of the state folder, a huge file would fill memory.
TEST_F(PendingMarkerTest, AMarkerThatIsNoSmallRegularFileIsNotRead) {
  // A valid marker ahead of the running 0.3.25: reading it by whatever route would give an answer,
  // so nullopt shows it was not used.
  const std::string newer = *format_pending_marker({"0.3.26", "e", 5});
  fs::path elsewhere = dir_.path() / "elsewhere.json";
  write_text_file(elsewhere, newer);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    fs::remove_all(state_);
    fs::create_directories(state_);
    if (kind == 0) {
      ASSERT_EQ(::mkfifo(marker().c_str(), 0600), 0);
    }
    if (kind == 1) fs::create_symlink(elsewhere, marker());
    // The parser accepts trailing white space, so the size, a little over 100 KiB, is the only
    // reason to turn this file down.
    if (kind == 2) write_text_file(marker(), newer + std::string(100 * 1024, ' '));
    EXPECT_EQ(check_pending_update("0.3.25", install_), std::nullopt);
    // symlink_status looks at the link itself instead of following it, so this proves the link was
    // not removed.
    EXPECT_TRUE(fs::exists(fs::symlink_status(marker()))) << "left in place";
  }
  EXPECT_EQ(read_text_file(elsewhere), newer);
}

TEST_F(PendingMarkerTest, ExtraKeysAndTrailingWhiteSpaceAreRead) {
  // The `version` nested inside `note` must neither count as a duplicate key nor replace the outer
  // one.
  auto marker = parse_pending_marker(
      "{\"note\": {\"a\": [1, {\"version\": 2}]}, \"version\": \"0.3.26\", \"exe\": \"\", \"at\": 0}\r\n\t ");
  ASSERT_TRUE(marker.ok()) << marker.error();
  EXPECT_EQ(*marker, (PendingUpdateMarker{"0.3.26", "", 0}));
  // 2^64 - 1 is the largest value accepted; one more is among the unreadable cases above.
  EXPECT_EQ(parse_pending_marker(R"({"version": "1", "exe": "e", "at": 18446744073709551615})")->at,
            18446744073709551615u);
}

TEST(DebugForm, QuotesTheFolderOrSaysNone) {
  EXPECT_EQ(debug_form(std::nullopt), "None");
  EXPECT_EQ(debug_form(fs::path("C:\\Program Files\\VYAgent")), "Some(\"C:\\\\Program Files\\\\VYAgent\")");
}

}  // namespace
}  // namespace vy::update
