/*
 * Runs read_regular_file on real file system entries made in a fresh temporary folder. One test
 * walks a table of entries and checks that each is either returned whole or refused with a message
 * giving cause and name. The other puts a link in the middle of the path instead of at its end.
 */
#include "os/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace vy::os {
namespace {

namespace fs = std::filesystem;

// The process id and clock reading in the name keep runs from sharing entries. The destructor also
// cleans up when a failed ASSERT returns from the test early.
struct Folder {
  fs::path path = fs::temp_directory_path() /
                  ("vy-os-read-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the reader opens it.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(ReadRegularFile, AcceptsOnlyARegularFileWithinTheCap) {
  Folder dir;
  write(dir.path / "plain", "hello");
  write(dir.path / "exact", std::string(16, 'x'));
  write(dir.path / "empty", "");
  // One byte past the cap of 16 used below; "exact" sits right on it, so the pair pins the
  // comparison: 16 passes, 17 is refused.
  write(dir.path / "big", std::string(17, 'x'));
  fs::create_symlink(dir.path / "plain", dir.path / "link");
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");

  struct Case {
    fs::path path;
    const char* expect;  // the content, or nullptr for "refused with a message containing `why`"
    const char* why;
  };
  const Case cases[] = {
      {dir.path / "plain", "hello", nullptr},
      {dir.path / "exact", "xxxxxxxxxxxxxxxx", nullptr},
      {dir.path / "empty", "", nullptr},
      {dir.path / "big", nullptr, "larger than 16 bytes"},
      {dir.path / "link", nullptr, "symbolic link"},
      // A FIFO with no writer would block a plain open for ever; here it is refused at once.
      {dir.path / "fifo", nullptr, "not a regular file"},
      {"/dev/zero", nullptr, "not a regular file"},
      {dir.path / "folder", nullptr, "not a regular file"},
      {dir.path / "missing", nullptr, "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto got = read_regular_file(c.path, 16);
    if (c.expect) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, c.expect);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_NE(got.error().find(c.why), std::string::npos) << got.error();
      // The message must name the entry too; for /dev/zero the text looked for is "zero".
      EXPECT_NE(got.error().find(c.path.filename().string()), std::string::npos) << got.error();
    }
  }
}

TEST(ReadRegularFile, ALinkInsideTheFolderPathIsStillFollowed) {
  // Only the last component is guarded: a state folder reached through a linked home folder still works.
  Folder dir;
  fs::create_directory(dir.path / "real");
  write(dir.path / "real" / "f", "ok");
  fs::create_directory_symlink(dir.path / "real", dir.path / "alias");
  auto got = read_regular_file(dir.path / "alias" / "f", 16);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "ok");
}

}  // namespace
}  // namespace vy::os
