/*
 * Exercises the small synchronous commands and checks both the JSON they answer and the effects
 * they leave behind. Each test builds a fresh CommandRig, calls commands by window label and name,
 * then reads what the rig exposes: saved preferences, recorded calls, emitted events and
 * notifications. Calls within one test share that state, so their order matters: counts and
 * generations carry over from one call to the next.
 */
#include "commands/sync_bodies.h"

#include <gtest/gtest.h>

#include "app/prefs.h"
#include "commands/command_fixture_for_tests.h"

namespace vy::commands {
namespace {

using shell::Json;
using test_support::CommandRig;

// Enabling twice must answer true both times yet leave the start count at 1, since a running
// worker is kept and not replaced.
TEST(SyncBodies, KeepAwakeStartsOneWorkerAndSavesThePreference) {
  CommandRig rig;
  EXPECT_EQ(rig.value("main", "get_keep_awake"), Json(false));
  EXPECT_EQ(rig.value("main", "set_keep_awake", {{"enabled", true}}), Json(true));
  EXPECT_EQ(rig.value("main", "set_keep_awake", {{"enabled", true}}), Json(true));
  EXPECT_EQ(rig.recorded->keep_awake_starts, 1);
  EXPECT_TRUE(app::load_desktop_prefs().keep_awake);
  EXPECT_EQ(rig.value("main", "get_keep_awake"), Json(true));

  // Copied before the worker is turned off: that call empties the optional, so the flag could no
  // longer be reached through it.
  auto stop = rig.keep_awake->worker->stop;
  EXPECT_EQ(rig.value("main", "set_keep_awake", {{"enabled", false}}), Json(false));
  EXPECT_TRUE(stop->stop.load());  // stopped and joined, not just forgotten
  EXPECT_FALSE(rig.keep_awake->worker.has_value());
  EXPECT_FALSE(app::load_desktop_prefs().keep_awake);
}

// With no worker to stop, an early return would leave the stored true in place; the test saves
// true first to catch that.
TEST(SyncBodies, KeepAwakeOffWithoutAWorkerStillWritesThePreference) {
  CommandRig rig;
  app::DesktopPrefs prefs;
  prefs.keep_awake = true;
  prefs.workspace = "/w";
  app::save_desktop_prefs(prefs);
  EXPECT_EQ(rig.value("main", "set_keep_awake", {{"enabled", false}}), Json(false));
  auto saved = app::load_desktop_prefs();
  EXPECT_FALSE(saved.keep_awake);
  EXPECT_EQ(saved.workspace, "/w");  // the other preferences are kept
}

// The setter answers what it reads back, not what it was asked for. That is why the last call,
// which asks for true, still gets false once the setting cannot be read.
TEST(SyncBodies, AutostartAnswersFalseWhenItCannotBeRead) {
  CommandRig rig;
  EXPECT_EQ(rig.value("main", "set_autostart", {{"enabled", true}}), Json(true));
  EXPECT_EQ(rig.value("main", "get_autostart"), Json(true));
  EXPECT_EQ(rig.value("main", "set_autostart", {{"enabled", false}}), Json(false));
  rig.app.autostart_.fail = "registry unreadable";
  EXPECT_EQ(rig.value("main", "get_autostart"), Json(false));
  EXPECT_EQ(rig.value("main", "set_autostart", {{"enabled", true}}), Json(false));
}

// An empty title and body still make a notification, and non-ASCII text arrives unchanged. When
// showing fails, the command answers false instead of an error.
TEST(SyncBodies, NotifyAttentionPassesTitleAndBodyAndAnswersWhetherShown) {
  CommandRig rig;
  EXPECT_EQ(rig.value("main", "notify_attention", {{"title", ""}, {"body", ""}}), Json(true));
  EXPECT_EQ(rig.value("main", "notify_attention", {{"title", "任务完成"}, {"body", "第 3 步"}}), Json(true));
  ASSERT_EQ(rig.app.notifications.size(), 2u);
  EXPECT_EQ(rig.app.notifications[0].title, "");
  EXPECT_EQ(rig.app.notifications[0].body, "");
  EXPECT_EQ(rig.app.notifications[1].title, "任务完成");
  EXPECT_EQ(rig.app.notifications[1].body, "第 3 步");
  rig.app.notifications_work = false;
  EXPECT_EQ(rig.value("main", "notify_attention", {{"title", "t"}, {"body", "b"}}), Json(false));
  EXPECT_EQ(rig.value("main", "attention_request_permission"), Json(true));
}

// The target holds a null and a nested array to show that it is passed on as it came, with no
// field dropped or checked.
TEST(SyncBodies, BubbleOpenMainShowsMainAndForwardsTheTargetUnchanged) {
  CommandRig rig;
  Json target = {{"kind", "other"}, {"nodeId", nullptr}, {"x", {1, 2}}};
  EXPECT_EQ(rig.value("bubble", "bubble_open_main", {{"target", target}}), Json(nullptr));
  ASSERT_EQ(rig.app.emitted.size(), 1u);
  EXPECT_EQ(rig.app.emitted[0].target, "main");
  EXPECT_EQ(rig.app.emitted[0].event, "vy://open-target");
  EXPECT_EQ(rig.app.emitted[0].payload, target);

  // A missing target and an explicit null mean the same: the window is shown but no event is sent.
  // So the event count stays at 1 while the window is shown three times.
  for (Json args : {Json::object(), Json{{"target", nullptr}}}) {
    EXPECT_EQ(rig.value("bubble", "bubble_open_main", args), Json(nullptr));
  }
  EXPECT_EQ(rig.app.emitted.size(), 1u);
  EXPECT_EQ(rig.recorded->calls, (std::vector<std::string>(3, "show_main_window")));
}

// The first call finds nothing pending and still moves the generation from 0 to 1; the second,
// with both parts filled, moves it to 2.
TEST(SyncBodies, ClearPendingUpdateEmptiesBothPartsAndAdvancesTheGeneration) {
  CommandRig rig;
  EXPECT_EQ(rig.value("main", "clear_pending_update"), Json(nullptr));
  EXPECT_EQ(rig.pending->generation, 1u);
  rig.pending->ready_package = app::PendingUpdateState::ReadyPackage{"0.3.26", "/cache/0.3.26.ready", 2};
  rig.pending->downloading_version = "0.3.26";
  EXPECT_EQ(rig.value("main", "clear_pending_update"), Json(nullptr));
  EXPECT_FALSE(rig.pending->ready_package.has_value());
  EXPECT_FALSE(rig.pending->downloading_version.has_value());
  EXPECT_EQ(rig.pending->generation, 2u);
}

TEST(SyncBodies, DebugInfoAndWorkspace) {
  CommandRig rig;
  auto home_workspace = (rig.dir.path() / "home" / "VYAgent").string();
  EXPECT_EQ(rig.value("main", "get_workspace"), Json(home_workspace));
  EXPECT_TRUE(std::filesystem::is_directory(home_workspace));
  EXPECT_EQ(rig.value("main", "app_version"), Json("0.3.25"));

  // Called directly so that the struct's own text can be compared, which also fixes the order of
  // the fields.
  auto info = debug_info(rig.app, rig.areas);
  EXPECT_EQ(to_compact_text(info),
            R"({"version":"0.3.25","dataDir":"/data/vyagent","workspace":)" + Json(home_workspace).dump() +
                R"(,"exePath":"/opt/vyagent/vyagent","legacyInstalls":[],"pendingUpdate":null})");
  // The list is exact: the workspace and version commands before it recorded nothing, and one
  // debug_info call checks the marker once.
  EXPECT_EQ(rig.recorded->calls, (std::vector<std::string>{"check_pending_update 0.3.25"}));

  // A chosen folder is answered as stored, in place of the default one under the home folder.
  app::DesktopPrefs prefs;
  prefs.workspace = "/chosen/folder";
  app::save_desktop_prefs(prefs);
  auto answered = rig.app.call("main", "debug_info");
  ASSERT_TRUE(answered->ok());
  EXPECT_EQ(answered->value()["workspace"], "/chosen/folder");
  EXPECT_EQ(answered->value()["pendingUpdate"], nullptr);
}

TEST(SyncBodies, DebugInfoReportsAMarkerThatDidNotTakeEffect) {
  CommandRig rig;
  // Replaces the rig's check with one that still finds a marker, so the answer carries an object
  // where the test above expects null.
  rig.areas.check_pending_update = [](const std::string&) {
    return std::optional<PendingUpdateMarker>(PendingUpdateMarker{"0.3.26", "/opt/old", 5});
  };
  rig.areas.find_legacy_installs = [] { return std::vector<std::string>{"/legacy/VYAgent"}; };
  auto answered = rig.app.call("main", "debug_info");
  ASSERT_TRUE(answered->ok());
  EXPECT_EQ(answered->value()["pendingUpdate"], (Json{{"version", "0.3.26"}, {"exe", "/opt/old"}, {"at", 5}}));
  EXPECT_EQ(answered->value()["legacyInstalls"], Json::array({"/legacy/VYAgent"}));
}

}  // namespace
}  // namespace vy::commands
