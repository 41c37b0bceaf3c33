/*
 * Runs copy_dir_recursive on real files below a temporary folder and checks the resulting tree or
 * the error text. The tests build a source tree, copy it with the retry settings of no_wait, then
 * look at the target. Pauses are recorded or dropped instead of slept, so the retry path costs no
 * time. The in-use case runs a program from the target folder and relies on the system refusing to
 * replace a running executable.
 */
#include "node/copy_tree.h"

#include <gtest/gtest.h>

#include "node/testing/fakes.h"
#include "os/process.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

// `slept` is captured as a pointer, so the vector must outlive the returned settings; with null
// the pauses are dropped.
CopyRetry no_wait(std::vector<std::chrono::milliseconds>* slept = nullptr) {
  return {{200ms, 400ms, 600ms, 800ms, 1000ms}, [slept](std::chrono::milliseconds d) {
            if (slept) slept->push_back(d);
          }};
}

TEST(CopyDir, CopiesTheTreeOverwritesAndKeepsExtras) {
  app::test_support::TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "deep" / "dst";
  write_text(src / "node", "new node");
  write_text(src / "dist" / "server" / "index.js", "js");
  fs::create_directories(src / "empty");
  write_text(dst / "node", "old node");
  write_text(dst / "vyagent.cmd", "kept");
  ASSERT_TRUE(copy_dir_recursive(src, dst, no_wait()));
  EXPECT_EQ(read_text(dst / "node"), "new node");
  EXPECT_EQ(read_text(dst / "dist" / "server" / "index.js"), "js");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  EXPECT_EQ(read_text(dst / "vyagent.cmd"), "kept");
}

TEST(CopyDir, LinksAreCopiedAsLinksNeverFollowed) {
  app::test_support::TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst", outside = dir.path() / "outside";
  write_text(outside / "secret", "s");
  write_text(src / "file", "f");
  fs::create_directory_symlink(src, src / "loop");  // a cycle
  fs::create_directory_symlink(outside, src / "out");
  // The link text is relative and resolves against the folder holding the link, so `dst/alias`
  // must lead to `dst/file`, not back into the source.
  fs::create_symlink("file", src / "alias");
  ASSERT_TRUE(copy_dir_recursive(src, dst, no_wait()));
  EXPECT_TRUE(fs::is_symlink(dst / "loop"));
  EXPECT_TRUE(fs::is_symlink(dst / "out"));
  EXPECT_EQ(fs::read_symlink(dst / "alias"), "file");
  EXPECT_EQ(read_text(dst / "alias"), "f");  // the relative link works in the copy
  // Copying again replaces the links in place.
  ASSERT_TRUE(copy_dir_recursive(src, dst, no_wait()));
  EXPECT_TRUE(fs::is_symlink(dst / "out"));
}

TEST(CopyDir, RefusesATargetInsideTheSource) {
  app::test_support::TempDir dir;
  fs::path src = dir.path() / "sidecar";
  write_text(src / "node", "n");
  // The source itself, a child, and two children spelled with `..` and `.`, which a plain
  // comparison of path texts could misjudge. `src/a` is never created, so the check must cope with
  // missing parts.
  for (fs::path target : {src, src / "runtime", src / "a" / ".." / "runtime", dir.path() / "sidecar" / "." / "x"}) {
    auto r = copy_dir_recursive(src, target, no_wait());
    ASSERT_FALSE(r) << target;
    EXPECT_NE(r.error().find("into itself"), std::string::npos) << r.error();
  }
  // The refusal must come before the target folder is created.
  EXPECT_FALSE(fs::exists(src / "runtime"));
  // Through a link to the source as well.
  fs::create_directory_symlink(src, dir.path() / "alias");
  // By its text this path lies outside `src`; only resolving the link shows that it is inside.
  EXPECT_FALSE(copy_dir_recursive(src, dir.path() / "alias" / "runtime", no_wait()));
  // A sibling whose name merely starts the same is fine.
  EXPECT_TRUE(copy_dir_recursive(src, dir.path() / "sidecar-copy", no_wait()));
}

TEST(CopyDir, MissingSourceFails) {
  app::test_support::TempDir dir;
  auto r = copy_dir_recursive(dir.path() / "none", dir.path() / "dst", no_wait());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("No such file"), std::string::npos) << r.error();
}

TEST(CopyDir, FileInUseIsRetriedThenReported) {
  // Replacing the file of a running program fails with "text file busy" until it ends.
  app::test_support::TempDir dir;
  fs::path src = dir.path() / "src", dst = dir.path() / "dst";
  fs::create_directories(src);
  fs::create_directories(dst);
  fs::copy_file("/bin/sleep", src / "prog");
  fs::copy_file("/bin/sleep", dst / "prog");
  os::SpawnRequest req;
  // Thirty seconds outlast the copy attempts, as the pauses between them return at once.
  req.argv = {(dst / "prog").string(), "30"};
  auto running = os::system_process_runner().spawn_detached(req);
  ASSERT_TRUE(running) << running.error();
  std::vector<std::chrono::milliseconds> slept;
  auto r = copy_dir_recursive(src, dst, no_wait(&slept));
  (*running)->kill();
  (*running)->wait();
  // Checked only after the program is killed and waited for, since a failed ASSERT returns and
  // would leave it running.
  ASSERT_FALSE(r);
  // Five pauses mean six attempts: the first, then one after each pause.
  EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{200ms, 400ms, 600ms, 800ms, 1000ms}));
  // Once the program has ended the copy goes through.
  EXPECT_TRUE(copy_dir_recursive(src, dst, no_wait()));
}

}  // namespace
}  // namespace vy::node
