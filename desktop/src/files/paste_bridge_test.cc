#include "files/paste_bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/temp_dir_for_tests.h"
#include "files/base64.h"

namespace vy::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& p, const std::string& content = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A file of `size` bytes without writing them (sparse).
void sized(const fs::path& p, std::uintmax_t size) {
  write(p, "");
  fs::resize_file(p, size);
}

std::vector<std::string> paths_of(const ScanResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.files) out.push_back(f.path);
  return out;
}

class PasteBridge : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path(); }
  std::string at(const std::string& rel) const { return (dir.path() / rel).string(); }
  // As the page scans what the clipboard or a drop has just given it.
  ScanResult scan(std::vector<std::string> paths) {
    offered.offer(paths, now);
    return scan_local_paths(paths, offered, list, clock);
  }
  // A scan of paths the page names itself.
  ScanResult scan_named(std::vector<std::string> paths) { return scan_local_paths(paths, offered, list, clock); }
  Result<std::string> read(const std::string& path) { return read_local_file(path, list, clock); }

  app::test_support::TempDir dir;
  OfferedPaths offered;
  PasteAllowList list;
  MonotonicTime now = MonotonicTime{} + 1000h;
  Now clock = [this] { return now; };
};

TEST_F(PasteBridge, WalksNestedFoldersInNameOrderAndListsEmptyFolders) {
  write(root() / "pasted/b.txt", "bb");
  write(root() / "pasted/A.txt", "a");
  write(root() / "pasted/sub/deep/c.txt", "ccc");
  fs::create_directories(root() / "pasted/empty/inner");
  fs::create_directories(root() / "pasted/zz");
  write(root() / "single.md", "# hi");

  auto r = scan({at("pasted"), at("single.md")});
  EXPECT_EQ(paths_of(r),
            (std::vector<std::string>{"pasted/A.txt", "pasted/b.txt", "pasted/sub/deep/c.txt", "single.md"}));
  // An empty folder is listed with each empty folder below it; folders holding files are not.
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"pasted/empty", "pasted/empty/inner", "pasted/zz"}));
  EXPECT_EQ(r.skipped, 0u);
  EXPECT_EQ(r.files[2].abs, at("pasted") + "/sub/deep/c.txt");
  EXPECT_EQ(r.files[2].size, 3u);
  EXPECT_EQ(list.size(), 4u);
}

TEST_F(PasteBridge, APastedEmptyFolderIsJustItsName) {
  fs::create_directories(root() / "nothing");
  auto r = scan({at("nothing") + "/"});
  EXPECT_TRUE(r.files.empty());
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"nothing"}));
  EXPECT_EQ(r.skipped, 0u);
}

TEST_F(PasteBridge, LinksAreNeitherListedNorCounted) {
  write(root() / "outside/secret.txt", "secret");
  write(root() / "p/real.txt");
  fs::create_directories(root() / "p/only-links");
  fs::create_symlink(root() / "outside/secret.txt", root() / "p/link-to-file");
  fs::create_directory_symlink(root() / "outside", root() / "p/only-links/link-to-dir");
  fs::create_symlink(root() / "missing", root() / "p/dangling");

  auto r = scan({at("p"), at("p/link-to-file")});
  EXPECT_EQ(paths_of(r), (std::vector<std::string>{"p/real.txt"}));
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"p/only-links"}));
  EXPECT_EQ(r.skipped, 0u);
  EXPECT_FALSE(list.recorded_at(root() / "p/link-to-file"));
}

TEST_F(PasteBridge, SizeLimitIsInclusive) {
  sized(root() / "big/at-limit.bin", kPasteMaxFileBytes);
  sized(root() / "big/over-limit.bin", kPasteMaxFileBytes + 1);
  auto r = scan({at("big")});
  EXPECT_EQ(paths_of(r), (std::vector<std::string>{"big/at-limit.bin"}));
  EXPECT_EQ(r.files[0].size, 10'485'760u);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_TRUE(r.dirs.empty());  // a skipped file keeps its folder out of `dirs`
}

TEST_F(PasteBridge, FiveHundredFilesPerScanInWalkOrder) {
  for (int i = 0; i < 501; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    write(root() / "many" / name);
  }
  fs::create_directories(root() / "after/empty");
  auto r = scan({at("many"), at("after")});
  ASSERT_EQ(r.files.size(), 500u);
  EXPECT_EQ(r.files.front().path, "many/f000");
  EXPECT_EQ(r.files.back().path, "many/f499");
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"after", "after/empty"}));
  EXPECT_FALSE(list.recorded_at(root() / "many/f500"));
}

TEST_F(PasteBridge, PathsWithoutANameContributeNothing) {
  write(root() / "a/file");
  auto r = scan({"/", "", ".", at("a") + "/..", at("missing"), at("a/file") + std::string("\0/x", 3)});
  EXPECT_TRUE(r.files.empty());
  EXPECT_TRUE(r.dirs.empty());
  EXPECT_EQ(r.skipped, 0u);
  EXPECT_EQ(pasted_item_name("/x/a/."), "a");
  EXPECT_EQ(pasted_item_name("a//b//"), "b");
  EXPECT_EQ(pasted_item_name("./"), std::nullopt);
}

TEST_F(PasteBridge, ANameThatIsNotUtf8IsListedButCannotBeRead) {
  write(root() / "odd" / "bad\xFFname.txt", "x");
  auto r = scan({at("odd")});
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].path, "odd/bad\xEF\xBF\xBDname.txt");
  EXPECT_EQ(r.files[0].abs, at("odd") + "/bad\xEF\xBF\xBDname.txt");
  EXPECT_EQ(read(r.files[0].abs).error(), kNotListedText);
}

TEST_F(PasteBridge, ReadsAnAcceptedFileAsBase64UntilItExpires) {
  write(root() / "doc.txt", "hello, 世界");
  EXPECT_EQ(read(at("doc.txt")).error(), "该文件不在本次粘贴的清单里");
  scan({at("doc.txt")});
  EXPECT_EQ(read(at("doc.txt")).value(), "aGVsbG8sIOS4lueVjA==");
  EXPECT_EQ(read(at("doc.txt")).value(), "aGVsbG8sIOS4lueVjA==");  // a read keeps the entry
  // The same file by a path with the same parts.
  EXPECT_TRUE(read(root().string() + "//./doc.txt").ok());

  now += 600s;
  EXPECT_TRUE(read(at("doc.txt")).ok());
  now += 1s;
  EXPECT_EQ(read(at("doc.txt")).error(), "该文件不在本次粘贴的清单里");
  EXPECT_EQ(list.size(), 0u);  // the expired entry is gone
  scan({at("doc.txt")});
  EXPECT_TRUE(read(at("doc.txt")).ok());
}

TEST_F(PasteBridge, ReadChecksTheFileAgain) {
  write(root() / "grows.bin");
  write(root() / "becomes-folder");
  write(root() / "becomes-link");
  write(root() / "vanishes");
  write(root() / "becomes-fifo");
  write(root() / "target.txt", "not pasted");
  scan({at("grows.bin"), at("becomes-folder"), at("becomes-link"), at("vanishes"), at("becomes-fifo")});

  fs::resize_file(root() / "grows.bin", kPasteMaxFileBytes + 1);
  EXPECT_EQ(read(at("grows.bin")).error(), "超过 10MB 上限，未粘贴");
  fs::remove(root() / "becomes-folder");
  fs::create_directory(root() / "becomes-folder");
  EXPECT_EQ(read(at("becomes-folder")).error(), "不是文件");
  // A link swapped in after the scan is refused, not followed.
  fs::remove(root() / "becomes-link");
  fs::create_symlink(root() / "target.txt", root() / "becomes-link");
  EXPECT_EQ(read(at("becomes-link")).error(), "不是文件");
  // A FIFO with no writer would hold the reading worker for ever.
  fs::remove(root() / "becomes-fifo");
  ASSERT_EQ(::mkfifo((root() / "becomes-fifo").c_str(), 0600), 0);
  EXPECT_EQ(read(at("becomes-fifo")).error(), "不是文件");
  fs::remove(root() / "vanishes");
  EXPECT_EQ(read(at("vanishes")).error(), "读取失败：No such file or directory (os error 2)");
  // A failed read leaves the entry in place.
  write(root() / "vanishes", "back");
  EXPECT_EQ(read(at("vanishes")).value(), "YmFjaw==");
}

TEST_F(PasteBridge, TheListIsClearedOnlyAboveItsLimit) {
  write(root() / "f");
  for (std::size_t i = 0; i < kAllowListClearAbove; ++i) list.record("/old/" + std::to_string(i), now);
  scan({at("f")});
  EXPECT_EQ(list.size(), kAllowListClearAbove + 1);  // 4,096 old entries were not too many
  EXPECT_TRUE(list.recorded_at("/old/0"));
  scan({});
  EXPECT_EQ(list.size(), 0u);  // 4,097 were
}

// A page may have scanned (and so read) only what the program gave it, and what lies below that through
// real folders: not a path it names itself, not a way out through a link or "..", not an old offer.
TEST_F(PasteBridge, ScansOnlyWhatWasOfferedAndWhatLiesBelowIt) {
  write(root() / "given/a.txt", "a");
  write(root() / "given/sub/b.txt", "b");
  write(root() / "elsewhere/secret.txt", "s");
  fs::create_directory_symlink(root() / "elsewhere", root() / "given/out");
  offered.offer({at("given")}, now);

  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {at("given"), {"given/a.txt", "given/sub/b.txt"}},  // the link inside is left out, as ever
      {at("given/sub"), {"sub/b.txt"}},
      {at("given") + "//sub/./b.txt", {"b.txt"}},
      {at("elsewhere/secret.txt"), {}},
      {at("elsewhere"), {}},
      {at("given/out/secret.txt"), {}},
      {at("given/../elsewhere/secret.txt"), {}},
      {at("given/sub/../../elsewhere/secret.txt"), {}},
      {"/etc/passwd", {}},
  };
  for (const auto& [path, files] : cases) EXPECT_EQ(paths_of(scan_named({path})), files) << path;
  EXPECT_EQ(read(at("elsewhere/secret.txt")).error(), kNotListedText);
  EXPECT_EQ(read(at("given/out/secret.txt")).error(), kNotListedText);
  EXPECT_TRUE(read(at("given/sub/b.txt")).ok());

  // An offer is good for as long as what a scan lists.
  now += kPasteValidity;
  EXPECT_EQ(paths_of(scan_named({at("given/a.txt")})), (std::vector<std::string>{"a.txt"}));
  now += 1s;
  EXPECT_TRUE(scan_named({at("given/a.txt")}).files.empty());
}

TEST_F(PasteBridge, ARescanRefreshesTheTime) {
  write(root() / "f");
  scan({at("f")});
  now += 500s;
  scan({at("f")});
  now += 500s;
  EXPECT_TRUE(read(at("f")).ok());
}

}  // namespace
}  // namespace vy::files
