/*
 * Drives the dialogs through a fake shell whose `dialog_answer` plays the user's choice, where no
 * answer means cancelled. The tests then check the returned value, the files on disk, the stored
 * preferences and the names the fake recorded. The fixture points VYAGENT_STATE_DIR into a
 * temporary folder, so preferences are kept apart from the real ones.
 */
#include "files/dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/prefs.h"
#include "app/temp_dir_for_tests.h"
#include "shell/fake/fake_shell.h"

namespace vy::files {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("VYAGENT_STATE_DIR");
    // Copied into a string at once, because the `setenv` below may invalidate the pointer `getenv`
    // returned.
    old_state_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("VYAGENT_STATE_DIR", (dir.path() / "state").c_str(), 1);
  }
  // A variable that was not set before is removed again rather than left empty, since the two
  // states differ.
  void TearDown() override {
    if (old_state_)
      ::setenv("VYAGENT_STATE_DIR", old_state_->c_str(), 1);
    else
      ::unsetenv("VYAGENT_STATE_DIR");
  }
  fs::path prefs_file() const { return dir.path() / "state" / "desktop.json"; }

  app::test_support::TempDir dir;
  shell::fake::FakeApp app{std::make_shared<config::AppContext>(), nullptr};
  std::vector<std::string> applied;
  // Records each workspace handed over, so a test can check both the value and that it came
  // exactly once.
  std::function<void(const std::string&)> apply = [this](const std::string& w) { applied.push_back(w); };

 private:
  std::optional<std::string> old_state_;
};

TEST_F(Dialogs, CancellingAFolderDialogAnswersNothingAndStoresNothing) {
  EXPECT_EQ(pick_folder(app, apply), std::nullopt);
  EXPECT_EQ(pick_folder_path(app), std::nullopt);
  // Both calls did open a dialog, so the empty answers come from cancelling and not from a skipped
  // dialog.
  EXPECT_EQ(app.folder_dialogs, 2);
  EXPECT_FALSE(fs::exists(prefs_file()));
  EXPECT_TRUE(applied.empty());
}

TEST_F(Dialogs, PickFolderStoresTheWorkspaceAndHandsItToTheNode) {
  app::DesktopPrefs before;
  // A second preference set beforehand shows that storing the workspace keeps the other fields.
  before.keep_awake = true;
  app::save_desktop_prefs(before);
  app.dialog_answer = "/home/u/项目";
  EXPECT_EQ(pick_folder(app, apply), "/home/u/项目");
  auto prefs = app::load_desktop_prefs();
  EXPECT_EQ(prefs.workspace, "/home/u/项目");
  EXPECT_TRUE(prefs.keep_awake);
  EXPECT_EQ(applied, (std::vector<std::string>{"/home/u/项目"}));
}

TEST_F(Dialogs, PickFolderPathOnlyAnswers) {
  app.dialog_answer = "/somewhere";
  EXPECT_EQ(pick_folder_path(app), "/somewhere");
  EXPECT_FALSE(fs::exists(prefs_file()));
}

TEST_F(Dialogs, SaveDecodesThenAsksThenWrites) {
  auto target = dir.path() / "out.bin";
  app.dialog_answer = target.string();
  // "QQ" decodes to the single byte 0x41, "A". Padding may be missing, and whatever follows it is
  // ignored, so all three texts give the same file.
  for (std::string text : {"QQ", "QQ==", "QQ==#anything at all"}) {
    // Removed each round, so a file left by the previous one cannot satisfy the checks.
    fs::remove(target);
    auto saved = save_download_file(app, "报告.pdf", text);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, target.string());
    EXPECT_EQ(content(target), "A");
  }
  EXPECT_EQ(app.save_dialog_names, (std::vector<std::string>(3, "报告.pdf")));

  // An existing file is replaced whole; empty content still asks and writes an empty file.
  std::ofstream(target) << "much longer old content";
  ASSERT_TRUE(save_download_file(app, "a", "").ok());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

// The dialog reads a path in its name field: a suggested name is cut to its last segment before it gets
// there, so one Enter saves in the folder the dialog shows.
TEST_F(Dialogs, TheSaveDialogIsOfferedABaseNameOnly) {
  // Both slash kinds, a drive prefix and a leading tilde are cut off, and a name with nothing left
  // becomes "download". The case with control characters passes its length of 9 explicitly,
  // because a plain literal would end at the NUL; dropping the newline and the NUL leaves
  // "abc.txt".
  struct Case {
    std::string suggested;
    std::string offered;
  } cases[] = {
      {"报告.pdf", "报告.pdf"},
      {"../x.txt", "x.txt"},
      {"../../etc/passwd", "passwd"},
      {"/abs/dir/x.txt", "x.txt"},
      {"~/x.txt", "x.txt"},
      {"~root", "root"},
      {"~", "download"},
      {"a\\..\\b.zip", "b.zip"},
      {"C:\\Users\\u\\x.csv", "x.csv"},
      {"C:x.csv", "x.csv"},
      {"\\\\server\\share\\y.html", "y.html"},
      {"dir/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {std::string("a\nb\0c.txt", 9), "abc.txt"},
      {".hidden", ".hidden"},
      {"a..b", "a..b"},
  };
  // Cancelling is enough here: the name is recorded when the dialog opens, and nothing gets
  // written.
  app.dialog_answer = std::nullopt;
  for (const auto& c : cases) {
    app.save_dialog_names.clear();
    ASSERT_TRUE(save_download_file(app, c.suggested, "QQ").ok());
    EXPECT_EQ(app.save_dialog_names, std::vector<std::string>{c.offered}) << c.suggested;
  }
}

TEST_F(Dialogs, BadContentFailsBeforeAnyDialog) {
  // With a usable answer ready, a dialog opened by mistake would leave this file behind. "QUJD"
  // alone is valid and decodes to "ABC"; only the final "-" is refused.
  app.dialog_answer = (dir.path() / "never").string();
  auto saved = save_download_file(app, "a.txt", "QUJD-");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "非法的 base64 字符：-");
  EXPECT_TRUE(app.save_dialog_names.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "never"));
}

TEST_F(Dialogs, CancellingTheSaveDialogWritesNothing) {
  auto saved = save_download_file(app, "a.txt", "QUJD");
  // Cancelling is a success that holds no path, not an error.
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(*saved, std::nullopt);
}

TEST_F(Dialogs, AFailedWriteGivesTheSystemsText) {
  // The parent folder does not exist, so opening the file already fails.
  app.dialog_answer = (dir.path() / "no-such-folder" / "a.txt").string();
  auto saved = save_download_file(app, "a.txt", "QUJD");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "写入失败：No such file or directory (os error 2)");
}

TEST_F(Dialogs, AWriteToAReadOnlyFolderFails) {
  auto locked = dir.path() / "locked";
  fs::create_directory(locked);
  // Permission bits do not stop a user such as root, and the expected failure would then not
  // occur.
  if (!app::test_support::make_read_only(locked)) GTEST_SKIP() << "this user may write anywhere";
  app.dialog_answer = (locked / "a.txt").string();
  EXPECT_EQ(save_download_file(app, "a.txt", "QUJD").error(), "写入失败：Permission denied (os error 13)");
}

}  // namespace
}  // namespace vy::files
