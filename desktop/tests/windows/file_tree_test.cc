// Folders the supervisor empties (a data reset) or copies (the runtime copy) hold whatever the user or a
// tool put there, a junction among them. The Windows os/ layer judges each entry by the system's own
// attributes (a junction is a reparse point, whatever stat says through it): a junction is deleted and
// copied as itself, and what it points to is never touched. Junctions are made with the API a junction tool
// uses; where the system cannot make one (wine 8 answers FSCTL_SET_REPARSE_POINT with ERROR_NOT_SUPPORTED)
// the cases that need one are skipped, saying so.
#include <gtest/gtest.h>
#include <windows.h>
// winioctl.h needs the types windows.h brings.
#include <winioctl.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "node/copy_tree.h"
#include "node/deps.h"
#include "os/file_tree.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

using vy::os::EntryKind;
using vy::os::windows::Handle;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

EntryKind kind(const fs::path& p) { return vy::os::entry_kind(p).value(); }

// A directory junction at `link` to `target` (a folder): the mount-point reparse data of a junction tool.
// Answers the system's reason when it cannot be made.
std::optional<std::string> make_junction(const fs::path& link, const fs::path& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return vy::os::windows::last_error_text();
  Handle h(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return vy::os::windows::last_error_text();
  std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring(), print = fs::absolute(target).wstring();
  // ReparseTag, ReparseDataLength, Reserved; then four offsets and lengths; then both names, each ending in NUL.
  const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<char> buffer(8 + 8 + names);
  auto put16 = [&](std::size_t at, std::size_t v) { *reinterpret_cast<WORD*>(buffer.data() + at) = static_cast<WORD>(v); };
  *reinterpret_cast<DWORD*>(buffer.data()) = IO_REPARSE_TAG_MOUNT_POINT;
  put16(4, 8 + names);
  put16(8, 0);
  put16(10, substitute.size() * sizeof(wchar_t));
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));
  put16(14, print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  if (!::DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, 0,
                         &returned, nullptr)) {
    std::string why = vy::os::windows::last_error_text();
    h.reset();
    ::RemoveDirectoryW(link.c_str());
    return why;
  }
  return std::nullopt;
}

TEST(FileTree, PlainEntriesAreReadAndDeletedWhole) {
  Folder dir("plain");
  write(dir.path / "data" / "chats" / "1.json", "{}");
  write(dir.path / "data" / "deep" / "a" / "b" / "c.txt", "c");
  write(dir.path / "data" / "locked.txt", "r");
  ::SetFileAttributesW((dir.path / "data" / "locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(kind(dir.path / "data"), EntryKind::Folder);
  EXPECT_EQ(kind(dir.path / "data" / "locked.txt"), EntryKind::File);
  EXPECT_EQ(kind(dir.path / "missing"), EntryKind::Missing);
  EXPECT_EQ(kind(dir.path / "missing" / "below"), EntryKind::Missing);

  for (const char* entry : {"chats", "deep", "locked.txt"}) {
    EXPECT_FALSE(vy::node::remove_dir_entry(dir.path / "data" / entry)) << entry;
    EXPECT_EQ(kind(dir.path / "data" / entry), EntryKind::Missing) << entry;
  }
  EXPECT_FALSE(vy::os::remove_tree(dir.path / "data"));
  EXPECT_FALSE(vy::os::remove_tree(dir.path / "data")) << "already gone is no error";
}

TEST(FileTree, AJunctionIsDeletedAndCopiedAsItselfNeverFollowed) {
  Folder dir("junction");
  fs::path precious = dir.path / "precious", data = dir.path / "data";
  write(precious / "keep.txt", "keep me");
  write(data / "node.log", "log");
  if (auto why = make_junction(data / "linked", precious))
    GTEST_SKIP() << "this system cannot make a junction: " << *why;
  EXPECT_EQ(kind(data / "linked"), EntryKind::Link);

  // The runtime copy takes the junction as a junction: nothing of its target is copied into the copy.
  vy::node::CopyRetry no_retry{{}, {}};
  ASSERT_TRUE(vy::node::copy_dir_recursive(data, dir.path / "copy", no_retry).ok());
  EXPECT_EQ(kind(dir.path / "copy" / "linked"), EntryKind::Link);
  EXPECT_EQ(slurp(dir.path / "copy" / "node.log"), "log");

  // A reset deletes the junction itself; its target keeps its content.
  EXPECT_FALSE(vy::node::remove_dir_entry(data / "linked"));
  EXPECT_FALSE(vy::os::remove_tree(dir.path / "copy"));
  EXPECT_EQ(kind(data / "linked"), EntryKind::Missing);
  EXPECT_EQ(slurp(precious / "keep.txt"), "keep me");

  // Also when the junction lies deeper in a folder that goes whole.
  fs::create_directories(data / "sub");
  ASSERT_EQ(make_junction(data / "sub" / "linked", precious), std::nullopt);
  EXPECT_FALSE(vy::node::remove_dir_entry(data / "sub"));
  EXPECT_EQ(kind(data / "sub"), EntryKind::Missing);
  EXPECT_EQ(slurp(precious / "keep.txt"), "keep me");
}

}  // namespace
}  // namespace vy::wintest
