/*
 * Drives the command table through a fake application and checks what a page would get back, when
 * the answer comes and what the call left behind. Tests work on a fresh CommandRig, so managed
 * states, pending tasks and recorded calls start anew. Its invoke_now gives only what was answered
 * before the call returned, so an asynchronous command yields nothing until run_tasks has run its
 * task. The app's call gives the finished answer in both modes, and the rig's value gives the JSON
 * of a call that succeeded. Which of these a test uses decides whether it can see the timing or
 * just the result.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/command_fixture_for_tests.h"
#include "commands/command_names.h"

namespace vy::commands {
namespace {

using shell::Json;
using test_support::CommandRig;

// The names and modes the pages rely on, written out independently of the table under test.
const std::vector<std::pair<std::string, Mode>> kExpected = {
    {"debug_info", Mode::Sync},           {"pick_folder", Mode::Async},
    {"bubble_drag", Mode::Sync},          {"app_version", Mode::Sync},
    {"get_workspace", Mode::Sync},        {"get_autostart", Mode::Sync},
    {"set_autostart", Mode::Sync},        {"get_keep_awake", Mode::Sync},
    {"set_keep_awake", Mode::Sync},       {"install_update", Mode::Async},
    {"clipboard_paths", Mode::Async},     {"read_local_file", Mode::Async},
    {"reset_node_data", Mode::Async},     {"download_update", Mode::Async},
    {"pick_folder_path", Mode::Async},    {"scan_local_paths", Mode::Async},
    {"bubble_open_main", Mode::Sync},     {"notify_attention", Mode::Sync},
    {"check_for_update", Mode::Async},    {"start_window_drag", Mode::Sync},
    {"bubble_set_layout", Mode::Sync},    {"save_download_file", Mode::Async},
    {"clear_pending_update", Mode::Sync}, {"attention_request_permission", Mode::Sync},
    {"get_local_node", Mode::Async},      {"admit_hub_gateway", Mode::Sync},
    {"tray_has_host", Mode::Sync},
};

// Arguments with which each command's body runs.
Json valid_args(const std::string& name) {
  if (name == "set_autostart" || name == "set_keep_awake") return Json{{"enabled", false}};
  // The body may well answer an error for this path. The mode test accepts that, since it only
  // rules out a "not found" answer.
  if (name == "read_local_file") return Json{{"path", "/nowhere"}};
  if (name == "scan_local_paths") return Json{{"paths", Json::array()}};
  if (name == "notify_attention") return Json{{"title", "t"}, {"body", "b"}};
  if (name == "bubble_set_layout") return Json{{"layout", "panel"}};
  if (name == "save_download_file") return Json{{"name", "a.txt"}, {"base64", "QQ"}};
  if (name == "admit_hub_gateway") return Json{{"hub", "https://hub.example.org"}, {"url", "wss://gw.example.org/g"}};
  // The remaining commands need nothing from the page. This includes bubble_open_main, whose
  // target may be left out.
  return Json::object();
}

TEST(CommandTable, EveryNameIsFoundWithItsModeAndAnswersOnTheRightThread) {
  // Equal sizes, together with the lookup of each expected name below, make a command added to the
  // table without a line in kExpected fail here.
  ASSERT_EQ(kExpected.size(), kCommands.size());
  int sync = 0;
  for (const auto& [name, mode] : kExpected) {
    SCOPED_TRACE(name);
    auto id = find_command(name);
    ASSERT_TRUE(id.has_value());
    // The id must lead back to the entry of this very name, so a lookup that lands on a neighbour
    // of the same length is caught.
    EXPECT_EQ(spec(*id).name, name);
    EXPECT_EQ(spec(*id).mode, mode);
    sync += mode == Mode::Sync;

    // A new rig for each name keeps the pending count below down to what this one call spawned.
    CommandRig rig;
    auto now = rig.invoke_now(name, valid_args(name));
    if (mode == Mode::Sync) {
      // Answered before handle_invoke returned, and nothing left on the run time.
      EXPECT_TRUE(now.has_value());
      EXPECT_EQ(rig.app.runtime_.pending(), 0u);
    } else {
      // Handled at once, answered later by the one task it spawned.
      EXPECT_FALSE(now.has_value());
      EXPECT_EQ(rig.app.runtime_.pending(), 1u);
      EXPECT_TRUE(rig.run_tasks().has_value());
    }
    // A synchronous body may fail for reasons of its own. What must not happen is that a listed
    // name falls through to the answer for unknown names.
    if (now && !now->ok()) {
      EXPECT_EQ(now->error().find("not found"), std::string::npos) << now->error();
    }
  }
  // 27 names less the 11 asynchronous ones. Moving a command to the other mode means changing this
  // number as well as its line in kExpected.
  EXPECT_EQ(sync, 16);
}

// Bounds how many names are left once the length is known. The fullest length is 16, with five
// names: pick_folder_path, scan_local_paths, bubble_open_main, notify_attention and
// check_for_update. A sixth name of 16 characters would fail the test.
TEST(CommandTable, NamesShareALengthWithAtMostFourOthers) {
  std::map<std::size_t, int> per_length;
  for (const auto& c : kCommands) ++per_length[c.name.size()];
  for (auto [len, n] : per_length) EXPECT_LE(n, 5) << len;
  // Gaps beside lengths in use: 12 lies between 11 and 13, 19 between 18 and 20, 21 follows 20 and
  // 27 precedes 28. A new name of such a length has to be taken out of this list.
  for (std::size_t len : {12u, 19u, 21u, 27u}) EXPECT_EQ(per_length.count(len), 0u) << len;
}

TEST(CommandTable, OtherNamesAreNotFoundAsSent) {
  // Near misses of real names: other case, a character too many at either end, a bare prefix, and
  // "debug_inf0", which has the right length but a wrong last character. The string built with
  // length 11 keeps its NUL; compared as a C string it would end after ten characters and match
  // debug_info.
  for (std::string name :
       std::vector<std::string>{"", "GET_KEEP_AWAKE", "get_keep_awake2", "Debug_info", "debug_info ", " debug_info",
                                "debug", "debug_inf0", "attention_request_permission_", "plugin:app|version2",
                                std::string("debug_info\0", 11), std::string(200, 'x')}) {
    SCOPED_TRACE(name);
    CommandRig rig;
    auto answer = rig.invoke_now(name);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "Command " + name + " not found");
    // An unknown name is answered on the spot and must not cost a task.
    EXPECT_EQ(rig.app.runtime_.pending(), 0u);
  }
  CommandRig rig;
  EXPECT_EQ(rig.invoke_now("")->error(), "Command  not found");  // two blanks
}

// One call and the whole error text it must produce, compared exactly rather than by a part of it.
struct ArgCase {
  std::string name;
  Json args;
  std::string error;  // "" when the call must succeed
};

// Where two arguments are bad, the one read first is reported: title 5 and body 6 give the error
// for title. Keys are case-sensitive, extra keys are ignored, and arguments that are an array
// count as having no keys at all.
TEST(CommandTable, ArgumentErrorsNameTheFirstBadArgument) {
  auto missing = [](std::string cmd, std::string key) {
    return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key;
  };
  auto type = [](std::string cmd, std::string key, std::string reason) {
    return "invalid args `" + key + "` for command `" + cmd + "`: invalid type: " + reason;
  };
  // The JSON library turns a braced list into an object only if each element is a pair starting
  // with a string. So {"a", 2} is an array, whose second element is the bad one, while {{"x", 1}}
  // is an object and is reported as a map.
  const std::vector<ArgCase> cases = {
      {"set_keep_awake", Json::object(), missing("set_keep_awake", "enabled")},
      {"set_autostart", {{"enabled", "yes"}}, type("set_autostart", "enabled", "string \"yes\", expected a boolean")},
      {"set_autostart", {{"enabled", 1}}, type("set_autostart", "enabled", "integer `1`, expected a boolean")},
      {"set_autostart", {{"enabled", -1}}, type("set_autostart", "enabled", "integer `-1`, expected a boolean")},
      {"set_autostart", {{"enabled", nullptr}}, type("set_autostart", "enabled", "null, expected a boolean")},
      {"set_autostart", {{"Enabled", true}}, missing("set_autostart", "enabled")},
      {"set_autostart", Json::array({true}), missing("set_autostart", "enabled")},
      {"notify_attention", {{"title", "t"}}, missing("notify_attention", "body")},
      {"notify_attention",
       {{"title", 5}, {"body", 6}},
       type("notify_attention", "title", "integer `5`, expected a string")},
      {"notify_attention", {{"title", "t"}, {"body", "b"}, {"extra", 1}}, ""},
      {"bubble_set_layout",
       {{"layout", false}},
       type("bubble_set_layout", "layout", "boolean `false`, expected a string")},
      {"bubble_set_layout", {{"layout", "a\"b\n"}}, ""},
      {"bubble_open_main", {{"target", nullptr}}, ""},
      {"bubble_open_main", {{"target", 1}, {"x", 2}}, ""},
      {"read_local_file", Json::object(), missing("read_local_file", "path")},
      {"read_local_file", {{"path", 1.5}}, type("read_local_file", "path", "floating point `1.5`, expected a string")},
      {"scan_local_paths", {{"paths", "a"}}, type("scan_local_paths", "paths", "string \"a\", expected a sequence")},
      {"scan_local_paths", {{"paths", Json::object()}}, type("scan_local_paths", "paths", "map, expected a sequence")},
      {"scan_local_paths", {{"paths", {"a", 2}}}, type("scan_local_paths", "paths", "integer `2`, expected a string")},
      {"scan_local_paths", {{"paths", {{"x", 1}}}}, type("scan_local_paths", "paths", "map, expected a sequence")},
      {"save_download_file", {{"base64", "QQ"}}, missing("save_download_file", "name")},
      {"save_download_file", {{"name", "a"}}, missing("save_download_file", "base64")},
      {"save_download_file",
       {{"name", Json::array()}, {"base64", "%"}},
       type("save_download_file", "name", "sequence, expected a string")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    CommandRig rig;
    // An answer is present for asynchronous commands too, so both modes can share this loop.
    auto answer = rig.app.call("main", c.name, c.args);
    ASSERT_TRUE(answer.has_value());
    if (c.error.empty()) {
      EXPECT_TRUE(answer->ok()) << answer->error();
    } else {
      ASSERT_FALSE(answer->ok());
      EXPECT_EQ(answer->error(), c.error);
    }
  }
}

// Arguments are read before the body runs, so a failed read must leave the system setting alone.
TEST(CommandTable, ABadArgumentChangesNothing) {
  CommandRig rig;
  auto answer = rig.app.call("main", "set_autostart", {{"enabled", "yes"}});
  ASSERT_FALSE(answer->ok());
  // The count is checked besides the flag because switching on and off again would leave the flag
  // false as well.
  EXPECT_EQ(rig.app.autostart_.enables, 0);
  EXPECT_FALSE(rig.app.autostart_.enabled);
}

// The missing key is not reported at once, even though it could be known early: the task reads the
// arguments, so the answer appears only after run_tasks.
TEST(CommandTable, AnAsyncArgumentErrorComesFromTheTask) {
  CommandRig rig;
  EXPECT_FALSE(rig.invoke_now("read_local_file").has_value());
  auto later = rig.run_tasks();
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->error(),
            "invalid args `path` for command `read_local_file`: command read_local_file missing required key path");
}

// The rig registers no states here, and the calls carry no arguments. The error has to name the
// field exactly as listed, so renaming a field changes the text that pages receive.
TEST(CommandTable, UnmanagedStatesAreNamedBeforeAnyPageArgument) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"get_keep_awake", "state"},    {"set_keep_awake", "state"},   {"clear_pending_update", "pending"},
      {"download_update", "pending"}, {"install_update", "pending"}, {"reset_node_data", "server"},
      {"get_local_node", "server"},   {"admit_hub_gateway", "gateways"},
  };
  for (const auto& [name, field] : cases) {
    SCOPED_TRACE(name);
    CommandRig rig(/*manage_states=*/false);
    auto answer = rig.app.call("main", name);  // set_keep_awake lacks `enabled` too: the state comes first
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "state not managed for field `" + field + "` on command `" + name +
                                   "`. You must call `.manage()` before using this command");
  }
}

// The calls share one rig and their order matters, because the record compared at the end holds
// all of them in sequence.
TEST(CommandTable, CallsReachTheOtherAreasBodies) {
  CommandRig rig;
  EXPECT_EQ(rig.value("bubble", "bubble_drag"), Json(true));
  EXPECT_EQ(rig.value("bubble", "bubble_set_layout", {{"layout", "panel"}}), Json(nullptr));
  // The body's own error text must arrive unchanged, without a prefix from the table.
  EXPECT_EQ(rig.app.call("bubble", "bubble_set_layout", {{"layout", "refuse"}})->error(), "the window refused");
  // The label of the calling window reaches the body: the same command answers differently for the
  // two windows, and both labels show up in the record.
  EXPECT_EQ(rig.value("bubble", "start_window_drag"), Json(true));
  EXPECT_EQ(rig.value("main", "start_window_drag"), Json(false));
  EXPECT_EQ(rig.value("main", "check_for_update"), (Json{{"version", "9.9.9"}, {"notes", "n"}}));
  // Set before the download so that the number can be followed: it comes back in the record as
  // "download_update 7".
  rig.pending->generation = 7;
  EXPECT_EQ(rig.value("main", "download_update"), Json(nullptr));
  EXPECT_EQ(rig.app.call("main", "install_update")->error(), "安装失败");
  auto reset = rig.app.call("main", "reset_node_data");
  ASSERT_TRUE(reset->ok());
  // Drained before the reloads are counted, so that work waiting for the main thread has been done
  // by then.
  rig.app.drain_main();
  // The bubble's page starts again from the reset node; the main page reloads itself.
  auto reloads = [&](const char* label) {
    auto& calls = rig.app.fake_window(label)->calls;
    return std::count(calls.begin(), calls.end(), "reload");
  };
  EXPECT_EQ(reloads("bubble"), 1);
  EXPECT_EQ(reloads("main"), 0);
  EXPECT_EQ(reset->value(), (Json{{"http", "http://127.0.0.1:8787"}, {"adminKey", "admin"}, {"tenantKey", ""}}));
  EXPECT_EQ(rig.value("main", "get_local_node"),
            (Json{{"http", "http://127.0.0.1:8787"}, {"adminKey", "admin"}, {"tenantKey", "tenant"}}));
  (void)rig.value("main", "get_local_node", {{"start", false}});
  // An absent start means true and is recorded as "start", whereas an explicit false is recorded
  // as "peek". A call added anywhere above needs its entry at the same place here.
  EXPECT_EQ(rig.recorded->calls,
            (std::vector<std::string>{"bubble_drag", "bubble_set_layout panel", "bubble_set_layout refuse",
                                      "start_window_drag bubble", "start_window_drag main", "check_for_update",
                                      "download_update 7", "install_update", "reset_node_data",
                                      "get_local_node start", "get_local_node peek"}));
}

// A paste scan lists (and so lets the page read) only what the program gave the page: the clipboard's files
// once the page asked for them, a folder picked in a dialog. Paths the page names itself give nothing.
TEST(CommandTable, PasteScansOnlyWhatTheProgramGaveThePage) {
  CommandRig rig;
  app::test_support::TempDir dir;
  auto at = [&](const std::string& rel) { return (dir.path() / rel).string(); };
  for (const char* rel : {"copied/a.txt", "picked/b.txt", "secret.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel)) << "x";
  }
  auto listed = [&](const std::string& path) {
    std::vector<std::string> out;
    // The braces around path make a one-element array, which is the shape the command expects.
    auto answer = rig.value("main", "scan_local_paths", {{"paths", {path}}});
    for (const auto& f : answer["files"]) out.push_back(f["path"].get<std::string>());
    return out;
  };
  auto read = [&](const std::string& path) {
    return rig.app.call("main", "read_local_file", {{"path", path}}).value();
  };
  using Names = std::vector<std::string>;

  // The files exist already, so the empty list and the refusal come from the missing permission
  // and not from a missing file.
  EXPECT_EQ(listed(at("copied")), Names{});
  EXPECT_EQ(read(at("copied/a.txt")).error(), "该文件不在本次粘贴的清单里");
  rig.app.clipboard = {at("copied")};
  // This call is what hands the clipboard's paths to the page, so it has to come before the scan.
  EXPECT_EQ(rig.value("main", "clipboard_paths"), Json::array({at("copied")}));
  // A scanned folder keeps its own name in the listed paths. The scan also has to precede the read
  // below, because listing a file is what makes it readable.
  EXPECT_EQ(listed(at("copied")), Names{"copied/a.txt"});
  // Base64 of the single byte "x" written above.
  EXPECT_EQ(read(at("copied/a.txt")).value(), "eA==");

  rig.app.dialog_answer = at("picked");
  EXPECT_EQ(rig.value("main", "pick_folder_path"), Json(at("picked")));
  // Picking the folder also covers a file inside it. Scanned directly, the file is listed by its
  // bare name, without "picked/".
  EXPECT_EQ(listed(at("picked/b.txt")), Names{"b.txt"});

  // secret.txt lies right beside the two permitted folders, which shows that a grant does not
  // spread to their parent. The scan succeeds with an empty list, while the read is an error.
  for (const auto& named : {at("secret.txt"), std::string("/etc/passwd")}) {
    EXPECT_EQ(listed(named), Names{}) << named;
    EXPECT_EQ(read(named).error(), "该文件不在本次粘贴的清单里") << named;
  }
}

TEST(CommandTable, TheTrayHasAHostOnlyWhileOneShowsTheIcon) {
  CommandRig rig;
  EXPECT_EQ(rig.value("main", "tray_has_host"), Json(false));  // no tray yet
  ASSERT_TRUE(rig.app.create_tray(shell::TraySettings{}).ok());
  auto* tray = static_cast<shell::fake::FakeTray*>(rig.app.tray());
  EXPECT_EQ(rig.value("main", "tray_has_host"), Json(true));
  // The same tray changes its state between two calls, so an answer remembered from the first one
  // would be wrong.
  tray->host = false;
  EXPECT_EQ(rig.value("main", "tray_has_host"), Json(false));
}

// Calls handle_invoke directly, because the app's call would finish the first check before the
// second began. The responders hold a reference to answers, and the tasks use rig.areas, so both
// must live until run_all is done.
TEST(CommandTable, TwoChecksInQuickSuccessionEachGetTheirOwnAnswer) {
  CommandRig rig;
  std::vector<Result<Json>> answers;
  for (int i = 0; i < 2; ++i) {
    shell::CommandCall call{"check_for_update", Json::object(), "main", "vyagent://localhost", true};
    handle_invoke(
        rig.app, call, [&](Result<Json> r) { answers.push_back(std::move(r)); }, rig.areas);
  }
  // Both tasks are waiting before either runs: the second check is neither dropped nor merged into
  // the first.
  EXPECT_EQ(rig.app.runtime_.pending(), 2u);
  rig.app.runtime_.run_all();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].ok() && answers[1].ok());
}

// The exception is thrown inside the task. It has to be turned into an answer there, or the page
// would wait for ever.
TEST(CommandTable, ABodyThatThrowsStillAnswers) {
  CommandRig rig;
  rig.areas.check_for_update = [](shell::App&) -> Result<Json> { throw std::runtime_error("boom"); };
  auto answer = rig.app.call("main", "check_for_update");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->error(), "internal error: boom");
}

}  // namespace
}  // namespace vy::commands
