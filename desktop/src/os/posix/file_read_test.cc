/*
 * Checks read_regular_file and the cause it reports through ReadRefusal, using real entries in a
 * temporary folder plus a device and a /proc file. A table covers accepted and refused entries,
 * and two further tests cover a link higher up in the path and the reader's buffer sizing.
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

struct Folder {
  fs::path path = fs::temp_directory_path() /
                  ("vy-os-read-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    // With an error_code, a failed removal is reported there instead of being thrown out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(ReadRegularFile, AcceptsOnlyARegularFileWithinTheCap) {
  Folder dir;
  write(dir.path / "plain", "hello");
  write(dir.path / "exact", std::string(16, 'x'));
  write(dir.path / "empty", "");
  write(dir.path / "big", std::string(17, 'x'));
  fs::create_symlink(dir.path / "plain", dir.path / "link");
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path / "folder");

  using Kind = ReadRefusal::Kind;
  struct Case {
    fs::path path;
    const char* expect;  // the content, or nullptr for "refused with a message containing `why`"
    const char* why;
    Kind kind;
  };
  // The accepted rows leave `kind` as {} because it is compared only for refusals. "plain/below"
  // asks for an entry under a regular file: open fails with ENOTDIR, which the reader counts as
  // missing, just like ENOENT.
  const Case cases[] = {
      {dir.path / "plain", "hello", nullptr, {}},
      {dir.path / "exact", "xxxxxxxxxxxxxxxx", nullptr, {}},
      {dir.path / "empty", "", nullptr, {}},
      {dir.path / "big", nullptr, "larger than 16 bytes", Kind::too_large},
      {dir.path / "link", nullptr, "symbolic link", Kind::link},
      // A FIFO with no writer would block a plain open for ever; here it is refused at once.
      {dir.path / "fifo", nullptr, "not a regular file", Kind::not_regular},
      {"/dev/zero", nullptr, "not a regular file", Kind::not_regular},
      {dir.path / "folder", nullptr, "not a regular file", Kind::not_regular},
      {dir.path / "missing", nullptr, "No such file", Kind::missing},
      {dir.path / "plain" / "below", nullptr, "Not a directory", Kind::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Fresh for each row, since the reader writes it only when refusing and an old cause could
    // otherwise pass for a new one. No row expects its default, cannot_open, so a refusal that
    // forgot to fill it in would fail the kind check.
    ReadRefusal refusal;
    auto got = read_regular_file(c.path, 16, &refusal);
    if (c.expect) {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, c.expect);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(refusal.kind, c.kind);
      EXPECT_NE(got.error().find(c.why), std::string::npos) << got.error();
      EXPECT_NE(got.error().find(c.path.filename().string()), std::string::npos) << got.error();
    }
  }
}

TEST(ReadRegularFile, ALinkInsideTheFolderPathIsStillFollowed) {
  // Only the last component is guarded: a state folder reached through a linked home folder still works.
  Folder dir;
  fs::create_directory(dir.path / "real");
  write(dir.path / "real" / "f", "ok");
  // O_NOFOLLOW applies to the last component only, here the regular file "f", so the open passes
  // through "alias".
  fs::create_directory_symlink(dir.path / "real", dir.path / "alias");
  auto got = read_regular_file(dir.path / "alias" / "f", 16);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, "ok");
}

TEST(ReadRegularFile, ReadsFilesLargerThanTheirReportedSize) {
  Folder dir;
  std::string big(300'000, 'b');
  write(dir.path / "big", big);
  // The cap equals the file size, so the buffer starts at 300001 bytes: 300000 for the content and
  // one spare, which lets the next read report the end without growing.
  auto got = read_regular_file(dir.path / "big", big.size());
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, big);
  // A /proc file reports size 0 but has content.
  auto status = read_regular_file("/proc/self/status", 1 << 20);
  // With a reported size of 0 the buffer starts at one byte, then grows to 4096 and doubles from
  // there as needed, so success here shows that the size is not taken as the length.
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(status->find("Name:"), std::string::npos);
}

}  // namespace
}  // namespace vy::os
