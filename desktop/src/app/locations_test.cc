/*
 * Checks the lookups against folders built for each test and environments given as maps, so the
 * results do not depend on the machine's own variables. The searches go through the _from
 * variants, which take the resource folder and the executable's place as arguments; the
 * process-wide resource folder is touched by one test alone. Where order or fallback matters, a
 * table lists the input and the expected result, and SCOPED_TRACE names the failing row.
 */
#include "app/locations.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/temp_dir_for_tests.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// An empty file is enough, since the lookups test for existence and do not run or read what they
// find.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "";
}

TEST(ResolveSidecar, PicksTheFirstSidecarFolderOrFallsBack) {
  test_support::TempDir tmp;
  // The executable itself is never created: resolve_sidecar_from uses its path only to derive the
  // folders beside and above it.
  const fs::path res = tmp.path() / "res", app = tmp.path() / "app", exe = app / "bin" / "vyagent";
  struct Case {
    const char* name;
    os::MapEnv env;
    std::vector<fs::path> present;  // sidecar folders holding the node program
    // False passes no resource folder at all, although `present` may still put a sidecar in it.
    // That separates "not recorded" from "recorded but empty".
    bool with_resource_dir = true;
    fs::path want_node, want_entry;
  };
  auto in = [](const fs::path& dir) { return dir / kNodeProgram; };
  auto script = [](const fs::path& dir) { return dir / "dist" / "server" / "index.js"; };
  const Case cases[] = {
      {"both variables win, even for missing files",
       {{"VYAGENT_NODE_BIN", "/no/node"}, {"VYAGENT_SERVER_ENTRY", "/no/index.js"}},
       {res / "sidecar"},
       true,
       "/no/node",
       "/no/index.js"},
      {"resource folder first",
       {},
       {res / "sidecar", app / "bin" / "sidecar"},
       true,
       in(res / "sidecar"),
       script(res / "sidecar")},
      {"no resource folder recorded yet",
       {},
       {res / "sidecar", app / "bin" / "sidecar"},
       false,
       in(app / "bin" / "sidecar"),
       script(app / "bin" / "sidecar")},
      {"beside the executable",
       {},
       {app / "bin" / "sidecar", app / "Resources" / "sidecar"},
       true,
       in(app / "bin" / "sidecar"),
       script(app / "bin" / "sidecar")},
      {"Resources beside the executable's folder",
       {},
       {app / "Resources" / "sidecar"},
       true,
       in(app / "Resources" / "sidecar"),
       script(app / "Resources" / "sidecar")},
      {"one variable alone gives way to a found sidecar",
       {{"VYAGENT_NODE_BIN", "/my/node"}},
       {app / "bin" / "sidecar"},
       true,
       in(app / "bin" / "sidecar"),
       script(app / "bin" / "sidecar")},
      {"nothing found: the variable, else the defaults",
       {{"VYAGENT_NODE_BIN", "/my/node"}},
       {},
       true,
       "/my/node",
       development_server_entry()},
      {"nothing at all", {}, {}, true, kNodeProgram, development_server_entry()},
      {"entry variable alone", {{"VYAGENT_SERVER_ENTRY", "/my/index.js"}}, {}, true, kNodeProgram, "/my/index.js"},
      {"a variable that is not UTF-8 counts as unset",
       {{"VYAGENT_NODE_BIN", "/n\xff"}, {"VYAGENT_SERVER_ENTRY", "/e.js"}},
       {},
       true,
       kNodeProgram,
       "/e.js"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share both trees, so a sidecar left by the row before could win the search in this
    // one.
    fs::remove_all(res);
    fs::remove_all(app);
    for (auto& dir : c.present) touch(dir / kNodeProgram);
    touch(app / "bin" / "other" / kNodeProgram);  // not a candidate
    auto got = resolve_sidecar_from(c.env, c.with_resource_dir ? std::optional(res) : std::nullopt, exe);
    EXPECT_EQ(got.node, c.want_node);
    EXPECT_EQ(got.entry, c.want_entry);
  }
}

TEST(ResolveSidecar, AFolderNamedLikeTheProgramCounts) {
  test_support::TempDir tmp;
  fs::create_directories(tmp.path() / "sidecar" / kNodeProgram);  // "exists" is any entry
  // With no variables and no executable path, the resource folder is the only candidate, so the
  // result can come from nowhere else.
  auto got = resolve_sidecar_from(os::MapEnv{}, tmp.path(), std::nullopt);
  EXPECT_EQ(got.node, tmp.path() / "sidecar" / kNodeProgram);
}

TEST(ResolveSidecar, TheDevelopmentScriptLiesBesideThisPackage) {
  auto entry = development_server_entry();
  EXPECT_EQ(entry.filename(), "index.js");
  EXPECT_TRUE(entry.is_absolute());
  // In this checkout: the repository root two folders up from the script's (which need not be built yet)
  // holds these very sources.
  const fs::path root = (entry.parent_path() / ".." / "..").lexically_normal();
  // The entry is <root>/server/dist/index.js, so two steps up from its folder give the root.
  // Without the normal form the check would have to walk through server/dist, which fails where
  // that folder is absent.
  EXPECT_TRUE(fs::exists(root / "desktop" / "src" / "app" / "locations.cc")) << entry;
}

TEST(SidecarResourceDir, OnlyTheFirstSettingCounts) {
  // The setting cannot be undone within a process: from here on sidecar_resource_dir() answers
  // "/first" to every later test. Another test that sets its own folder would break one of the
  // two, depending on their order.
  set_sidecar_resource_dir("/first");
  set_sidecar_resource_dir("/second");
  EXPECT_EQ(sidecar_resource_dir(), fs::path("/first"));
}

TEST(ResolveWorkspaceDir, PreferenceOrCreatedDefault) {
  test_support::TempDir tmp;
  auto home = tmp.path() / "home", profile = tmp.path() / "profile";
  // Two blanks are not empty, so they win over HOME.
  EXPECT_EQ(resolve_workspace_dir("  ", os::MapEnv{{"HOME", home.string()}}), fs::path("  "));
  EXPECT_FALSE(fs::exists(home));  // a preference is neither tested nor created
  EXPECT_EQ(resolve_workspace_dir("", os::MapEnv{{"HOME", home.string()}}), home / "VYAgent");
  EXPECT_TRUE(fs::is_directory(home / "VYAgent"));
  // A HOME that is not UTF-8 reads as unset, so the search moves on to USERPROFILE. Neither the
  // profile folder nor its VYAgent exists yet; both are created.
  EXPECT_EQ(resolve_workspace_dir(std::nullopt, os::MapEnv{{"HOME", "/h\xff"}, {"USERPROFILE", profile.string()}}),
            profile / "VYAgent");
  EXPECT_TRUE(fs::is_directory(profile / "VYAgent"));
}

TEST(FindLegacyInstalls, ListsTheOldFolderUnlessItIsOurs) {
  test_support::TempDir tmp;
  auto local = tmp.path() / "local";
  os::MapEnv env{{"LOCALAPPDATA", local.string()}};
  EXPECT_TRUE(find_legacy_installs_from(env, std::nullopt).empty());  // not there
  fs::create_directories(local / "VYAgent");
  // With the executable's folder unknown, nothing can be ruled out as our own, so the folder is
  // listed.
  EXPECT_EQ(find_legacy_installs_from(env, std::nullopt), std::vector{local / "VYAgent"});
  EXPECT_EQ(find_legacy_installs_from(env, tmp.path() / "elsewhere"), std::vector{local / "VYAgent"});
  EXPECT_TRUE(find_legacy_installs_from(env, local / "VYAgent").empty());
  // The doubled slash adds no component and the trailing one adds an empty component that is
  // dropped, so both spellings compare equal.
  EXPECT_TRUE(find_legacy_installs_from(env, fs::path(local.string() + "//VYAgent/")).empty());
  EXPECT_TRUE(find_legacy_installs_from(os::MapEnv{}, std::nullopt).empty());
}

TEST(CurrentExe, NamesTheRunningProgram) {
  auto dir = current_exe_dir();
  ASSERT_TRUE(dir.has_value());
  // This also takes the path through text and back, so it holds only if the conversion loses
  // nothing for this program's path.
  EXPECT_EQ(fs::path(current_exe_path()).parent_path(), *dir);
}

TEST(WebviewBrowserArgs, TrimmedOverrideOffOrDefaults) {
  struct Case {
    const char* name;
    os::MapEnv env;
    // Nothing here means that no arguments are passed at all, which is different from the defaults
    // an unset variable gives.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"unset: the defaults", {}, std::string(kDefaultBrowserArgs)},
      {"not UTF-8 counts as unset", {{"VYAGENT_WEBVIEW2_ARGS", "\xff"}}, std::string(kDefaultBrowserArgs)},
      {"off in any case, with blanks", {{"VYAGENT_WEBVIEW2_ARGS", "  OfF \t"}}, std::nullopt},
      {"blanks only", {{"VYAGENT_WEBVIEW2_ARGS", " \t "}}, std::nullopt},
      {"empty", {{"VYAGENT_WEBVIEW2_ARGS", ""}}, std::nullopt},
      {"replaces the defaults whole", {{"VYAGENT_WEBVIEW2_ARGS", " --foo "}}, std::string("--foo")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(webview2_browser_args(c.env), c.want);
  }
  // The defaults are joined from adjacent literals, where a space lost at the seam would fuse two
  // switches unnoticed. The pinned length catches that, and has to be updated with any intended
  // change that alters it.
  EXPECT_EQ(std::string(kDefaultBrowserArgs).size(), 170u);
}

}  // namespace
}  // namespace vy::app
