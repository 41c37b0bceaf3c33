/*
 * Checks the private file functions against a real temporary folder, comparing permission bits and
 * contents after each step, and checks that the random source fills its buffer. Tests set loose
 * modes with chmod first, since that ignores the umask and gives a known starting point that
 * differs from the private modes. Links, FIFOs and plain files stand in the places where a folder
 * or regular file is expected.
 */
#include "os/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/random.h"

namespace vy::os {
namespace {

namespace fs = std::filesystem;

// A scratch folder that lives as long as the test's scope. The process id and clock reading keep
// parallel runs apart, and removal uses an error_code so that the destructor does not throw.
struct Folder {
  fs::path path = fs::temp_directory_path() /
                  ("vy-os-write-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Uses lstat, so a link reports its own mode and not its target's. A missing path gives 0, because
// `st` starts zeroed.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PrivateFiles, NewFoldersAndFilesAreTheUsersAlone) {
  Folder dir;
  ::chmod(dir.path.c_str(), 0755);
  ASSERT_TRUE(create_private_dirs(dir.path / "a" / "b").ok());
  // 0755 differs from the 0700 given to new folders, so a stray chmod of the existing parent would
  // show.
  EXPECT_EQ(mode_of(dir.path), 0755u);  // existing folders are left as they are
  EXPECT_EQ(mode_of(dir.path / "a"), 0700u);
  EXPECT_EQ(mode_of(dir.path / "a" / "b"), 0700u);
  EXPECT_TRUE(create_private_dirs(dir.path / "a" / "b").ok());  // already there

  fs::path file = dir.path / "a" / "b" / "f";
  ASSERT_TRUE(write_new_file_synced(file, "secret").ok());
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(content(file), "secret");
  EXPECT_FALSE(write_new_file_synced(file, "other").ok());  // never over an existing file
  EXPECT_EQ(content(file), "secret");

  ASSERT_TRUE(append_to_private_file(dir.path / "log", "one\n").ok());
  ASSERT_TRUE(append_to_private_file(dir.path / "log", "two\n").ok());
  EXPECT_EQ(content(dir.path / "log"), "one\ntwo\n");
  EXPECT_EQ(mode_of(dir.path / "log"), 0600u);
  ::chmod((dir.path / "log").c_str(), 0644);  // as an earlier version left it
  ASSERT_TRUE(append_to_private_file(dir.path / "log", "three\n").ok());
  // 0644 & 077 is 044, not zero, so the append resets the mode to 0644 & 0700, which is 0600.
  EXPECT_EQ(mode_of(dir.path / "log"), 0600u);
  EXPECT_TRUE(sync_folder(dir.path).ok());

  std::ofstream(dir.path / "plain") << "x";
  // stat fails on "plain/below", and the climb then reaches "plain", which exists but is no
  // folder.
  EXPECT_FALSE(create_private_dirs(dir.path / "plain" / "below").ok());
}

TEST(PrivateFiles, AppendRefusesLinksAndFifosWithoutBlocking) {
  Folder dir;
  std::ofstream(dir.path / "target") << "kept";
  fs::create_symlink(dir.path / "target", dir.path / "link");
  // No process reads this FIFO, so a plain open for writing would hang the test here instead of
  // failing.
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(append_to_private_file(dir.path / "link", "x").ok());
  EXPECT_FALSE(append_to_private_file(dir.path / "fifo", "x").ok());
  // Shows that the refused append through the link did not reach the file behind it.
  EXPECT_EQ(content(dir.path / "target"), "kept");
}

// What an earlier version left open to others is closed again; nothing a link points to is touched.
TEST(PrivateFiles, MakePrivateClosesAFolderAndOptionallyItsTree) {
  Folder dir;
  // `outside` lies beside `state`, so the link made below is the one way from the tree to it.
  fs::path state = dir.path / "state", storage = state / "webview", outside = dir.path / "outside";
  fs::create_directories(storage / "localstorage");
  std::ofstream(storage / "localstorage" / "app.sqlite3") << "token";
  std::ofstream(outside) << "x";
  for (const auto& p : {state, storage, storage / "localstorage"}) ::chmod(p.c_str(), 0755);
  for (const auto& p : {storage / "localstorage" / "app.sqlite3", outside}) ::chmod(p.c_str(), 0644);
  fs::create_symlink(outside, storage / "link");
  ASSERT_EQ(::mkfifo((storage / "fifo").c_str(), 0644), 0);

  // Without the tree flag the call returns before the walk, so `storage` keeps 0755 until the next
  // call.
  ASSERT_TRUE(make_private(state, false).ok());
  EXPECT_EQ(mode_of(state), 0700u);
  EXPECT_EQ(mode_of(storage), 0755u) << "only the folder itself";
  ASSERT_TRUE(make_private(storage, true).ok());
  EXPECT_EQ(mode_of(storage), 0700u);
  EXPECT_EQ(mode_of(storage / "localstorage"), 0700u);
  EXPECT_EQ(mode_of(storage / "localstorage" / "app.sqlite3"), 0600u);
  EXPECT_EQ(mode_of(outside), 0644u) << "a link's target is not the tree's";
  EXPECT_EQ(mode_of(storage / "fifo"), 0644u) << "only folders and regular files";
  EXPECT_FALSE(make_private(dir.path / "missing", true).ok());
  // `outside` is a regular file, and make_private takes only a real folder as its starting point,
  // even without the tree walk.
  EXPECT_FALSE(make_private(outside, false).ok());
}

TEST(Random, FillsFromTheSystemSource) {
  std::array<std::uint8_t, 32> a{}, b{};
  ASSERT_TRUE(fill_random(a).ok());
  ASSERT_TRUE(fill_random(b).ok());
  // Two honest 32-byte fills agree with a chance of 1 in 2^256, so equality means that the buffers
  // were not filled independently. The comparison with zeros catches a call that reports success
  // but writes nothing.
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<std::uint8_t, 32>{}));
}

}  // namespace
}  // namespace vy::os
