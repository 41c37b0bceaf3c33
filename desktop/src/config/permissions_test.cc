/*
 * Pins down the permission set from two sides: its contents, counted per area, and its answers for
 * combinations of command, window label and origin. A change to the list of commands has to be
 * matched by the counts here.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <map>

namespace vy::config {
namespace {

TEST(PermissionSet, Holds103CommandsSpreadOverTheShellAreas) {
  const PermissionSet set;
  EXPECT_EQ(set.size(), 103u);
  std::map<std::string, int> per_area;
  for (std::string_view key : set.keys()) {
    // Assertions that end the test, because the slicing below relies on both the prefix and the
    // bar being there.
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string_view::npos) << key;
    // Skips the seven characters of "plugin:" and stops before the bar: in "plugin:app|version"
    // the bar is at 10, so three characters, "app", remain.
    ++per_area[std::string(key.substr(7, bar - 7))];
  }
  // The counts add up to 103. Comparing whole maps also catches an area that is new or has
  // vanished.
  const std::map<std::string, int> expected = {
      {"app", 8},  {"autostart", 3}, {"dialog", 3}, {"event", 4},   {"image", 5},   {"menu", 22},
      {"path", 8}, {"resources", 1}, {"tray", 12},  {"webview", 4}, {"window", 33},
  };
  EXPECT_EQ(per_area, expected);
}

TEST(PermissionSet, GrantsListedCommandsToBothWindowsFromTheAppOriginOnly) {
  struct Case {
    std::string key;
    bool listed;
  };
  const std::vector<Case> keys = {
      {"plugin:window|hide", true},
      {"plugin:window|show", true},
      {"plugin:window|start_dragging", true},
      {"plugin:window|internal_toggle_maximize", true},
      {"plugin:app|version", true},
      {"plugin:event|listen", true},
      {"plugin:dialog|message", true},  // also carries ask and confirm
      {"plugin:autostart|is_enabled", true},
      {"plugin:window|close", false},
      {"plugin:window|minimize", false},
      {"plugin:window|set_size", false},
      {"plugin:window|set_position", false},
      {"plugin:webview|create_webview_window", false},
      {"plugin:app|app_hide", false},
      {"plugin:notification|notify", false},
      {"plugin:notification|request_permission", false},
      {"plugin:updater|check", false},
      {"plugin:updater|download_and_install", false},
      {"plugin:window|HIDE", false},  // exact keys only
      {"plugin:window|hide ", false},
      {"get_keep_awake", false},  // the application's own commands are not in the set
  };
  const PermissionSet set;
  for (const Case& c : keys) {
    for (std::string_view label : {"main", "bubble"}) {
      // Listed or not, a key gets the same answer in both windows, and a remote origin is refused
      // even for listed keys.
      EXPECT_EQ(set.allows(c.key, label, true), c.listed) << c.key << " from " << label;
      EXPECT_FALSE(set.allows(c.key, label, false)) << c.key << " from a remote page in " << label;
    }
    // Near misses of the real labels, an empty one and a wildcard, none of which may match.
    for (std::string_view label : {"settings", "", "Main", "main2", "*"}) {
      EXPECT_FALSE(set.allows(c.key, label, true)) << c.key << " from window " << label;
    }
  }
}

TEST(PermissionSet, NamesTheRefusedCommandKey) {
  EXPECT_EQ(PermissionSet::refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  EXPECT_TRUE(PermissionSet::is_builtin("plugin:window|close"));
  EXPECT_FALSE(PermissionSet::is_builtin("get_keep_awake"));
}

}  // namespace
}  // namespace vy::config
