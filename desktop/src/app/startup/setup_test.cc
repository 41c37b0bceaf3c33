/*
 * Exercises the setup hook from end to end on a fake shell, with the hook's outside calls replaced
 * by recorders that write to a shared record. The fake holds the node's start and the tasks for
 * the main thread until a test runs them, so a test can look at the program while the node is
 * still starting. A start is therefore played in stages: setup_app builds the windows, the queued
 * worker job gives the node's answer, the main thread acts on it, and the reports of the main
 * page's load release the bubble's page. Checks then read the recorded calls and log lines, the
 * fake windows and tray, and the shared states. The init script is also tested alone, as a plain
 * function of its arguments.
 */
#include "app/startup/setup.h"

#include "app/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/desktop_log.h"
#include "app/locations.h"
#include "app/quote.h"
#include "app/state_dir.h"
#include "app/startup/run.h"
#include "app/startup/startup_fixture_for_tests.h"
#include "app/states.h"
#include "commands/hub_gateways.h"
#include "config/content_policy.h"
#include "shell/fake/fake_shell.h"

namespace vy::app {
namespace {

using namespace std::string_literals;
using shell::fake::FakeApp;
using Strings = std::vector<std::string>;
using test_support::SetupRecord;

// The main page's load finishing and its first screen showing, as the shell reports them.
void finish_main_page(FakeApp& app) {
  auto* main = app.fake_window("main");
  // A start that failed or was quit early gets here with no main window, or with one that never
  // loaded a page. Nothing is reported then, so answer_node can be used in those tests too.
  if (!main || !main->loaded || !main->settings.on_page_load) return;
  // Finished comes before Shown, as in a real load. The first produces the log line of the main
  // page, the second sets off the load of the bubble's page.
  main->settings.on_page_load(shell::PageLoad::Finished, main->url());
  main->settings.on_page_load(shell::PageLoad::Shown, main->url());
}

// The rest of the start-up: the node's answer on its worker, then what the main thread does with it, and
// the main page's load finishing (the bubble's page follows it).
void answer_node(FakeApp& app) {
  // The order matters: the worker job has to run first, because its result is what puts work on
  // the main thread. Drained the other way round, the main thread would find no answer, the main
  // page would not load and finish_main_page would return at once.
  app.runtime_.run_all();
  app.drain_main();
  finish_main_page(app);
}

std::shared_ptr<const config::AppContext> test_context() {
  // Built at the first call and then shared by the tests, from a catalogue without web files. The
  // fake shell reports page loads when told to, so the pages need no content.
  static auto ctx = *config::build_app_context(std::make_shared<config::Catalogue>(std::vector<config::WebFile>{}));
  return ctx;
}

// Holds one app with its record and capture for a test. A test changes `capture`, `rec` or the
// fake's switches first and then calls setup(), or calls setup_app itself when it wants to stop
// before the node's answer or replace a service.
class SetupTest : public ::testing::Test {
 protected:
  // The workspace has Chinese characters in it so that the recorded call and the quoted start line
  // show that such a path comes through unescaped.
  SetupTest() : app(test_context(), nullptr), rec(std::make_shared<SetupRecord>()) {
    capture.workspace = "/w/工作区";
    capture.prefs.bubble_visible = true;
  }
  ~SetupTest() override {
    // The state is missing when a test never got as far as registering it, hence the check. A test
    // that has already quit goes through the exit path a second time here, so that path must bear
    // being run twice.
    if (app.states().get<KeepAwakeState>()) on_run_event(app, shell::RunEvent::Exit);  // joins a worker
  }
  // The whole start-up, with the node's answer.
  Result<void> setup() {
    // The result is kept before the node answers, so it tells only whether the hook itself
    // succeeded. What fails later, such as the tray, shows up as an exit code and a log line
    // instead.
    auto r = setup_app(app, capture, test_support::recording_services(rec));
    answer_node(app);
    return r;
  }

  // Declared before `app`, so it is constructed first and destroyed last: the state directory is
  // in place for as long as the app exists.
  test_support::ProcessStateDir state;
  FakeApp app;
  std::shared_ptr<SetupRecord> rec;
  SetupCapture capture;
};

// Compares the whole script, which fixes the order of the assignments as well as the quoting of
// the values.
TEST(InitScript, WritesEveryValueAsAQuotedLiteral) {
  struct Case {
    const char* name;
    std::string http, tenant, admin;
    std::string want;
  };
  // The mode and platform are the same in each case and follow the three values. The optional
  // assignments tested further down come after them.
  const std::string tail = R"(;window.__VY_MODE__="desktop";window.__VY_PLATFORM__="windows";)";
  const Case cases[] = {
      {"plain", "http://127.0.0.1:8787", "t1", "a1",
       R"(window.__VY_HTTP__="http://127.0.0.1:8787";window.__VY_API_KEY__="t1";window.__VY_ADMIN_KEY__="a1")" + tail},
      {"empty keys", "http://127.0.0.1:8787", "", "",
       R"(window.__VY_HTTP__="http://127.0.0.1:8787";window.__VY_API_KEY__="";window.__VY_ADMIN_KEY__="")" + tail},
      {"quotes and backslashes", R"(http://h/"x")", R"(t\"</script>)", R"(C:\a)",
       R"(window.__VY_HTTP__="http://h/\"x\"";window.__VY_API_KEY__="t\\\"</script>";window.__VY_ADMIN_KEY__="C:\\a")" +
           tail},
      {"line breaks, tab and NUL", "", "a\nb\r\tc", "x\0y"s,
       R"(window.__VY_HTTP__="";window.__VY_API_KEY__="a\nb\r\tc";window.__VY_ADMIN_KEY__="x\0y")" + tail},
      {"combining mark and line separator", "", "e\u0301", "a\u2028b",
       R"(window.__VY_HTTP__="";window.__VY_API_KEY__="e\u{301}";window.__VY_ADMIN_KEY__="a\u{2028}b")" + tail},
      {"Chinese text stays", "", "密钥", "管理",
       "window.__VY_HTTP__=\"\";window.__VY_API_KEY__=\"密钥\";window.__VY_ADMIN_KEY__=\"管理\"" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_init_script(c.http, c.tenant, c.admin), c.want);
  }
}

// The reason goes through the same quoting as the other values, so the quotes around 8787 arrive
// escaped. Without an error the variable is not set at all, which lets a page tell the two cases
// apart by its presence.
TEST(InitScript, ANodeThatCouldNotStartIsToldToThePageWithItsReason) {
  const std::string script = build_init_script("http://127.0.0.1:8787", "", "", std::string("port \"8787\" in use"));
  EXPECT_TRUE(script.ends_with(R"(;window.__VY_NODE_ERROR__="port \"8787\" in use";)")) << script;
  EXPECT_EQ(build_init_script("http://127.0.0.1:8787", "", "").find("__VY_NODE_ERROR__"), std::string::npos);
}

// With no node error given, the Hub's address is the last assignment. Left out, it leaves no trace
// in the script, and the pages keep their own default.
TEST(InitScript, AHubOfTheUsersOwnBecomesThePagesDefaultHub) {
  const std::string script =
      build_init_script("http://127.0.0.1:8787", "", "", std::nullopt, std::string("http://127.0.0.1:8790\"x"));
  EXPECT_TRUE(script.ends_with(R"(;window.__VY_HUB_URL__="http://127.0.0.1:8790\"x";)")) << script;
  EXPECT_EQ(build_init_script("http://127.0.0.1:8787", "", "").find("__VY_HUB_URL__"), std::string::npos);
}

// The expected ending starts at the platform: with neither an error nor a Hub given, the id
// follows it directly. An empty id, the default, means not linked and writes no assignment.
TEST(InitScript, ALinkedNodesHubIdIsGivenToThePage) {
  const std::string script =
      build_init_script("http://127.0.0.1:8787", "t", "a", std::nullopt, std::nullopt, std::string("n_\"desk\""));
  EXPECT_TRUE(script.ends_with(R"(;window.__VY_PLATFORM__="windows";window.__VY_NODE_ID__="n_\"desk\"";)")) << script;
  EXPECT_EQ(build_init_script("http://127.0.0.1:8787", "", "").find("__VY_NODE_ID__"), std::string::npos);
}

// Switches on the conditions that add a line to the log (an update that did not take effect, start
// at login enabled, a service error) to fix their order in one run. The service error does not
// stop the start: the node still answers, its id is asked for and its child is kept.
TEST_F(SetupTest, RunsItsStepsInOrderWithTheirLogLines) {
  rec->marker = true;
  rec->node_error = "service install failed";
  app.autostart_.enabled = true;
  app.resource_dir_ = "/opt/vyagent";
  ASSERT_TRUE(setup().ok());

  // The texts carry the state each service saw when it was called. The main window exists when the
  // bubble's position is asked for, the bubble is placed while still hidden but after the main
  // window is shown, and its start-up tasks run once the tray is there.
  EXPECT_EQ(rec->calls, (Strings{"check_pending_update 0.3.25", "bubble_start_position main=yes",
                                 "ensure_local_node /w/工作区", "local_node_id http://127.0.0.1:8787",
                                 "place_bubble bubble (hidden) main=shown",
                                 "start_bubble_window bubble tray=yes"}));
  EXPECT_EQ(app.autostart_.enables, 1);
  EXPECT_EQ(rec->resource_dir_seen_by_node, std::filesystem::path("/opt/vyagent"));  // set before the node
  // The update and autostart lines come from the hook itself, the rest after the node's answer.
  // The last line comes from the Finished report of finish_main_page; the Shown report that
  // follows it adds none.
  EXPECT_EQ(rec->log,
            (Strings{"更新未生效：请确认启动的是新安装目录下的 exe，并卸载旧版（0.3.4 及更早的 VYAgent）",
                     "autostart: 已重写为当前安装路径", "local node service error: service install failed",
                     "desktop shell start: http=http://127.0.0.1:8787 workspace=\"/w/工作区\" data_dir=\"/data/node\"",
                     "desktop log: " + quote_literal((state.state() / "logs" / "desktop.log").string()),
                     "webview browser arguments without an equivalent in this web engine, ignored: "
                     "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --noerrdialogs "
                     "--ignore-gpu-blocklist --enable-gpu-rasterization",
                     "main page Finished: vyagent://localhost/index.html"}));

  ASSERT_EQ(app.windows.size(), 2u);
  EXPECT_EQ(app.windows[0]->label(), "main");
  EXPECT_EQ(app.windows[1]->label(), "bubble");
  ASSERT_NE(app.tray(), nullptr);

  // The shared states: the node child moved in, no keep-awake worker, nothing downloading.
  int kills_before = rec->kills;
  auto node = app.states().get<NodeProcessState>();
  ASSERT_TRUE(node && node->child);
  // Killing through the state's child must raise the recorded count by one. That shows the handle
  // returned by the service was moved into the state, where the exit path finds it, and not
  // dropped on the way.
  node->child->kill();
  EXPECT_EQ(rec->kills, kills_before + 1);
  auto keep = app.states().get<KeepAwakeState>();
  ASSERT_TRUE(keep);
  EXPECT_FALSE(keep->worker.has_value());
  // Generation 0 with neither a version being downloaded nor a package ready is the state before
  // any update work.
  auto pending = app.states().get<PendingUpdateState>();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->generation, 0u);
  EXPECT_FALSE(pending->downloading_version || pending->ready_package);
}

TEST_F(SetupTest, QuietStartLogsOnlyTheStartLines) {
  app.autostart_.enabled = false;  // disabled: no autostart line
  ASSERT_TRUE(setup().ok());
  // A lower bound, since further lines may follow the two start lines. What counts is that nothing
  // comes before them.
  ASSERT_GE(rec->log.size(), 2u);
  EXPECT_TRUE(rec->log[0].starts_with("desktop shell start: http="));
  EXPECT_TRUE(rec->log[1].starts_with("desktop log: "));
  EXPECT_EQ(app.autostart_.enables, 0);
}

// Start at login is not essential: a failed rewrite of its entry costs one log line, and the hook
// still succeeds.
TEST_F(SetupTest, AutostartFailuresAreLoggedOrIgnored) {
  app.autostart_.enabled = true;
  app.autostart_.fail_enable = "access denied";
  ASSERT_TRUE(setup().ok());
  EXPECT_EQ(rec->log[0], "autostart 重写失败: access denied");

  // A second app with its own record, so that the first start's lines cannot satisfy the check.
  // The fixture's destructor does not cover this app, which is fine while `capture.keep_awake` is
  // false and there is no worker to join.
  FakeApp other(test_context(), nullptr);
  other.autostart_.fail = "no session";  // the question itself fails: nothing
  auto other_rec = std::make_shared<SetupRecord>();
  ASSERT_TRUE(setup_app(other, capture, test_support::recording_services(other_rec)).ok());
  answer_node(other);
  EXPECT_TRUE(other_rec->log[0].starts_with("desktop shell start: "));
}

TEST_F(SetupTest, WindowsAndTrayHaveTheirSettings) {
  ASSERT_TRUE(setup().ok());
  const std::string script = build_init_script("http://127.0.0.1:8787", "tenant", "admin");
  // Read after the whole start, because the init script is filled in when the page loads and not
  // when the window is built.
  const auto& main = app.fake_window("main")->settings;
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "VeyraAI助手");
  EXPECT_EQ(main.size.width, 1360);
  EXPECT_EQ(main.size.height, 900);
  ASSERT_TRUE(main.min_size);
  EXPECT_EQ(main.min_size->width, 980);
  EXPECT_EQ(main.min_size->height, 640);
  EXPECT_FALSE(main.file_drop);
  EXPECT_TRUE(main.resizable && main.visible && main.decorations && main.focused && !main.position);
  EXPECT_EQ(main.init_script, script);
  EXPECT_EQ(main.browser_args, kDefaultBrowserArgs);

  const auto& bubble = app.fake_window("bubble")->settings;
  EXPECT_EQ(bubble.page, "bubble.html");
  EXPECT_EQ(bubble.title, "VeyraAI助手 · 任务球");
  EXPECT_EQ(bubble.size.width, 48);
  EXPECT_EQ(bubble.size.height, 48);
  // The position is the one the recorded bubble_start_position gives, 100 by 200. The main window
  // is given none.
  ASSERT_TRUE(bubble.min_size && bubble.position);
  EXPECT_EQ(bubble.min_size->width, 1);
  EXPECT_EQ(bubble.position->x, 100);
  EXPECT_EQ(bubble.position->y, 200);
  EXPECT_FALSE(bubble.resizable || bubble.decorations || bubble.shadow || bubble.focused);
  EXPECT_TRUE(bubble.visible && bubble.transparent && bubble.always_on_top && bubble.skip_taskbar);
  EXPECT_EQ(bubble.init_script, script);
  EXPECT_EQ(bubble.browser_args, kDefaultBrowserArgs);
  ASSERT_TRUE(bubble.on_page_load);
  bubble.on_page_load(shell::PageLoad::Started, "vyagent://localhost/bubble.html");
  bubble.on_page_load(shell::PageLoad::Finished, "vyagent://localhost/bubble.html");
  bubble.on_page_load(shell::PageLoad::Shown, "vyagent://localhost/bubble.html");  // no line of its own
  // Three loads were reported but the last two lines are Started and Finished, so Shown wrote
  // nothing.
  EXPECT_EQ(Strings(rec->log.end() - 2, rec->log.end()),
            (Strings{"bubble page Started: vyagent://localhost/bubble.html",
                     "bubble page Finished: vyagent://localhost/bubble.html"}));
  shell::WindowEvent moved;
  moved.kind = shell::WindowEvent::Kind::Moved;
  // Window events of the bubble are passed on to the service, which the record notes as its latest
  // call.
  app.fake_window("bubble")->fire(moved);
  EXPECT_EQ(rec->calls.back(), "bubble event");

  auto* tray = static_cast<shell::fake::FakeTray*>(app.tray());
  const auto& ctx = *test_context();
  EXPECT_EQ(tray->settings.id, "main");
  EXPECT_EQ(tray->settings.tooltip, "VeyraAI助手 · " + ctx.company);
  EXPECT_TRUE(tray->settings.menu_on_left_click);
  EXPECT_TRUE(std::equal(tray->settings.icon_png.begin(), tray->settings.icon_png.end(), ctx.tray_icon_png.begin(),
                         ctx.tray_icon_png.end()));
  struct Item {
    std::string id, text;
    bool check, enabled, checked;
  };
  const std::vector<Item> want = {{"open", "打开VeyraAI助手", false, true, false},
                                  {"bubble", "显示悬浮球", true, true, true},
                                  {"check_update", "检查更新…", false, true, false},
                                  {"copyright", ctx.copyright, false, false, false},
                                  {"quit", "退出", false, true, false}};
  ASSERT_EQ(tray->settings.items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    const auto& got = tray->settings.items[i];
    EXPECT_EQ(got.id, want[i].id);
    EXPECT_EQ(got.text, want[i].text);
    EXPECT_EQ(got.check, want[i].check);
    EXPECT_EQ(got.enabled, want[i].enabled);
    EXPECT_EQ(got.checked, want[i].checked);
  }
}

TEST_F(SetupTest, BrowserArgumentsOffLeaveTheEngineDefaults) {
  auto services = test_support::recording_services(rec);
  // An empty optional means that no arguments are to be passed, and the window then gets an empty
  // string in place of kDefaultBrowserArgs.
  services.browser_args = [] { return std::optional<std::string>(); };
  ASSERT_TRUE(setup_app(app, capture, services).ok());
  EXPECT_EQ(app.fake_window("main")->settings.browser_args, "");
  for (const auto& line : rec->log) EXPECT_FALSE(line.starts_with("webview browser arguments")) << line;
}

// The bubble window is built even when the user has it switched off. Its visibility and the tick
// of the tray item both follow the preference and must agree.
TEST_F(SetupTest, BubbleOffStaysHiddenAndUnticked) {
  capture.prefs.bubble_visible = false;
  ASSERT_TRUE(setup().ok());
  EXPECT_FALSE(app.fake_window("bubble")->visible);
  EXPECT_FALSE(static_cast<shell::fake::FakeTray*>(app.tray())->item("bubble")->checked);
}

// The bubble is optional, unlike the main window: its failure is logged, and the main window and
// tray still come up. As the last recorded call is the question for the node's id, neither the
// placing nor the start-up of the bubble was attempted.
TEST_F(SetupTest, ABubbleThatCannotBeBuiltIsLoggedAndStartGoesOn) {
  app.fail_window = "bubble";
  ASSERT_TRUE(setup().ok());
  EXPECT_NE(std::find(rec->log.begin(), rec->log.end(), "bubble window unavailable: cannot create window bubble"),
            rec->log.end());
  EXPECT_EQ(rec->calls.back(), "local_node_id http://127.0.0.1:8787");  // no start-up tasks for the bubble
  EXPECT_NE(app.fake_window("main"), nullptr);
  EXPECT_NE(app.tray(), nullptr);
}

TEST_F(SetupTest, AMainWindowOrTrayThatCannotBeBuiltFailsTheStart) {
  app.fail_window = "main";
  // Puts the real exit handler in the fake, so that exit() stops the node as it would in the
  // program.
  app.on_run_event = on_run_event;
  auto r = setup_app(app, capture, test_support::recording_services(rec));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "cannot create window main");
  // The shell ends the program through the exit path, which stops the node whose start was under way.
  app.exit(101);
  // The node's start was queued before the main window failed, so its child appears only now,
  // after the exit. The single kill shows that it is stopped on arrival and not stored in the
  // state.
  answer_node(app);
  EXPECT_EQ(rec->kills, 1);
  EXPECT_EQ(app.states().get<NodeProcessState>()->child, nullptr);
  EXPECT_EQ(app.fake_window("bubble"), nullptr);
  EXPECT_EQ(app.tray(), nullptr);
  EXPECT_TRUE(rec->log.empty());

  // The tray comes once the node has answered: its failure ends the program through the exit path, which
  // stops the node.
  FakeApp other(test_context(), nullptr);
  other.on_run_event = on_run_event;
  other.fail_tray = "no tray icon";
  auto other_rec = std::make_shared<SetupRecord>();
  ASSERT_TRUE(setup_app(other, capture, test_support::recording_services(other_rec)).ok());
  // The hook has already returned success by now, so the tray's failure can no longer be its
  // result. It ends the program with code 101 and leaves its reason in the log.
  answer_node(other);
  EXPECT_EQ(other.exit_code, 101);
  EXPECT_EQ(other_rec->kills, 1);
  EXPECT_NE(std::find(other_rec->log.begin(), other_rec->log.end(),
                      "error while running the VYAgent desktop app setup: no tray icon"),
            other_rec->log.end());
}

// Index 0 is the check of the last update, so the worker starts directly after it and before the
// bubble's position is asked for. The fixture's destructor joins it.
TEST_F(SetupTest, KeepAwakeOnStartsTheWorkerBeforeAnyWindow) {
  capture.keep_awake = true;
  ASSERT_TRUE(setup().ok());
  EXPECT_EQ(rec->calls[1], "start_keep_awake");
  EXPECT_EQ(rec->calls[2], "bubble_start_position main=yes");
  auto keep = app.states().get<KeepAwakeState>();
  ASSERT_TRUE(keep && keep->worker);
}

// The windows are built while the node starts; until it answers they stay hidden, without a page, and a
// second launch only marks the main window to show. Its answer loads both pages with the node's address.
TEST_F(SetupTest, TheWindowsWaitHiddenForTheNodeAndLoadTheirPagesOnItsAnswer) {
  // Calls setup_app directly, since setup() would also play the node's answer and the waiting
  // state could not be seen.
  ASSERT_TRUE(setup_app(app, capture, test_support::recording_services(rec)).ok());
  auto* main = app.fake_window("main");
  auto* bubble = app.fake_window("bubble");
  ASSERT_TRUE(main && bubble);
  for (auto* w : {main, bubble}) {
    SCOPED_TRACE(w->label());
    EXPECT_FALSE(w->visible);
    EXPECT_FALSE(w->loaded);
    EXPECT_EQ(w->url(), "");
  }
  EXPECT_EQ(app.tray(), nullptr);
  EXPECT_EQ(rec->log, Strings{});  // the start lines name the node: they wait for it too
  on_second_instance(app, {}, "/");
  EXPECT_FALSE(main->visible);

  answer_node(app);
  const std::string script = build_init_script("http://127.0.0.1:8787", "tenant", "admin");
  for (auto* w : {main, bubble}) {
    SCOPED_TRACE(w->label());
    EXPECT_TRUE(w->visible);
    EXPECT_EQ(w->settings.init_script, script);
    // Exactly one load per window: the pages are not loaded first without an address and then
    // again with it.
    EXPECT_EQ(std::count(w->calls.begin(), w->calls.end(), "load_page"), 1);
  }
  EXPECT_EQ(main->url(), "vyagent://localhost/index.html");
  EXPECT_NE(app.tray(), nullptr);
  EXPECT_EQ(app.states().get<NodeProcessState>()->http, "http://127.0.0.1:8787");
}

// Both pages learn the id the Hub knows the node by, from its link status read once it answers; a node
// that did not start is not asked.
TEST_F(SetupTest, ALinkedNodesIdReachesBothPages) {
  rec->linked_id = "n_alice_desk";
  ASSERT_TRUE(setup_app(app, capture, test_support::recording_services(rec)).ok());
  answer_node(app);
  const std::string script =
      build_init_script("http://127.0.0.1:8787", "tenant", "admin", std::nullopt, std::nullopt, "n_alice_desk");
  EXPECT_EQ(app.fake_window("main")->settings.init_script, script);
  EXPECT_EQ(app.fake_window("bubble")->settings.init_script, script);
  // The id is also kept in the shared state, from which a later load of a page takes it.
  EXPECT_EQ(app.states().get<NodeProcessState>()->node_id, "n_alice_desk");
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "local_node_id http://127.0.0.1:8787"), 1);
}

TEST_F(SetupTest, ANodeThatFailsToStartIsToldToBothPages) {
  auto services = test_support::recording_services(rec);
  // Wraps the recorder's own function, so the call is still recorded, and turns its answer into a
  // failure: no child, not ready, and a reason. The address and keys stay in the answer, and the
  // expected script has them beside the error.
  auto started = services.ensure_local_node;
  services.ensure_local_node = [started](const std::string& w, std::stop_token stop) {
    auto c = started(w, stop);
    c.child.reset();
    c.ready = false;
    c.error = "port 8787 is taken";
    return c;
  };
  ASSERT_TRUE(setup_app(app, capture, services).ok());
  answer_node(app);
  const std::string script = build_init_script("http://127.0.0.1:8787", "tenant", "admin", "port 8787 is taken");
  EXPECT_EQ(app.fake_window("main")->settings.init_script, script);
  EXPECT_EQ(app.fake_window("bubble")->settings.init_script, script);
  EXPECT_EQ(app.states().get<NodeProcessState>()->start_error, "port 8787 is taken");
  // The main window is shown even though there is no node, because its page is where the user
  // learns the reason.
  EXPECT_TRUE(app.fake_window("main")->visible);
  EXPECT_EQ(std::count_if(rec->calls.begin(), rec->calls.end(), [](auto& c) { return c.starts_with("local_node_id"); }), 0);
}

// The node's start is under way before either window is built; once it answers the main page loads alone,
// and the bubble's page (with the bubble's start-up) follows once the main page's first screen is up, once.
TEST_F(SetupTest, TheNodeStartsFirstAndTheMainPageLoadsBeforeTheBubbles) {
  auto services = test_support::recording_services(rec);
  std::vector<std::size_t> starts_queued;
  // Called while the windows are being built, so the number of waiting worker jobs at that moment
  // tells whether the node's start was queued earlier. A count of 0 would mean that the windows
  // came first.
  services.bubble_start_position = [&](shell::App&, const DesktopPrefs&) {
    starts_queued.push_back(app.runtime_.pending());
    return shell::Point{100, 200};
  };
  ASSERT_TRUE(setup_app(app, capture, services).ok());
  EXPECT_EQ(starts_queued, std::vector<std::size_t>{1});  // built after the node's start was handed out

  // The first two steps of answer_node without the third, so that the reports of the main page can
  // be made one at a time below.
  app.runtime_.run_all();
  app.drain_main();
  auto* main = app.fake_window("main");
  auto* bubble = app.fake_window("bubble");
  EXPECT_TRUE(main->loaded);
  EXPECT_FALSE(bubble->loaded);
  main->settings.on_page_load(shell::PageLoad::Started, main->url());
  EXPECT_FALSE(bubble->loaded);
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "start_bubble_window bubble tray=yes"), 0);

  // Loaded, but its scripts are still starting: the bubble's page would hold them up.
  main->settings.on_page_load(shell::PageLoad::Finished, main->url());
  EXPECT_FALSE(bubble->loaded);
  EXPECT_EQ(main->settings.shown_when, "!document.getElementById('vy-boot')");  // the boot splash has gone
  main->settings.on_page_load(shell::PageLoad::Shown, main->url());
  EXPECT_TRUE(bubble->loaded);
  EXPECT_TRUE(bubble->visible);
  EXPECT_EQ(bubble->settings.init_script, build_init_script("http://127.0.0.1:8787", "tenant", "admin"));
  main->settings.on_page_load(shell::PageLoad::Finished, main->url());  // a reload of the main page
  main->settings.on_page_load(shell::PageLoad::Shown, main->url());
  // Both counts stay at one after the second Finished and Shown. Without that rule a reload of the
  // main page would load the bubble's page again and repeat its start-up tasks.
  EXPECT_EQ(std::count(bubble->calls.begin(), bubble->calls.end(), "load_page"), 1);
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "start_bubble_window bubble tray=yes"), 1);
}

// A quit while the node starts: the child it started is stopped as soon as the start returns, and nothing
// more is built or loaded.
TEST_F(SetupTest, AQuitBeforeTheNodeAnswersStopsItsChildAndLoadsNothing) {
  app.on_run_event = on_run_event;
  ASSERT_TRUE(setup_app(app, capture, test_support::recording_services(rec)).ok());
  app.exit(0);
  EXPECT_EQ(rec->kills, 0);  // nothing started yet
  // The queued start still runs after the quit and returns a child. As the program has already
  // exited, the answer must end in a kill and not in a page load or a tray.
  answer_node(app);
  EXPECT_EQ(rec->kills, 1);
  EXPECT_EQ(app.states().get<NodeProcessState>()->child, nullptr);
  EXPECT_FALSE(app.fake_window("main")->loaded);
  EXPECT_FALSE(app.fake_window("bubble")->loaded);
  EXPECT_EQ(app.tray(), nullptr);
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(SetupTest, ClosingTheMainWindowOnlyHidesIt) {
  ASSERT_TRUE(setup().ok());
  auto* main = app.fake_window("main");
  shell::WindowEvent focus;
  focus.kind = shell::WindowEvent::Kind::Focused;
  // The result tells whether the handler held the close back. A focus event is none of its
  // business, so it gives false and leaves the window as it is.
  EXPECT_FALSE(main->fire(focus));
  EXPECT_TRUE(main->visible);
  shell::WindowEvent close;
  close.kind = shell::WindowEvent::Kind::CloseRequested;
  EXPECT_TRUE(main->fire(close));
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(SetupTest, ClosingTheMainWindowWithoutATrayHostQuits) {
  ASSERT_TRUE(setup().ok());
  app.on_run_event = on_run_event;
  // Taken away after the start, so the handler has to ask for the host at the moment of the close
  // and cannot rely on what it was when the tray was built.
  static_cast<shell::fake::FakeTray*>(app.tray())->host = false;
  auto* main = app.fake_window("main");
  shell::WindowEvent close;
  close.kind = shell::WindowEvent::Kind::CloseRequested;
  EXPECT_TRUE(main->fire(close));  // the window stays until the process ends
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(rec->kills, 1);  // the exit path stopped the node
  EXPECT_TRUE(main->visible);
}

TEST_F(SetupTest, BothWindowsCarryTheContentPolicyWithTheNodeAndTheHubs) {
  capture.hub_urls = {"https://hub.example.org", "https://own-hub.example:8443/base"};
  ASSERT_TRUE(setup().ok());
  const auto& policy = app.fake_window("main")->settings.content_security_policy;
  EXPECT_EQ(app.fake_window("bubble")->settings.content_security_policy, policy);
  EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:8787 ws://127.0.0.1:8787 https://hub.example.org "
                        "wss://hub.example.org https://own-hub.example:8443 wss://own-hub.example:8443;"),
            std::string::npos)
      << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

// Each load of a page starts from the state of that moment: after a data reset (the node back on another
// port with new keys) a reload of the page gets the new node in its script and policy, and a gateway the
// signed-in Hub named since the last load is admitted; a page not loaded again keeps what it had.
TEST_F(SetupTest, EachLoadOfAPageStartsFromTheNodeAndTheGatewaysOfThatMoment) {
  // A gateway recorded in an earlier run is admitted from the first load on.
  std::filesystem::create_directories(state_dir());
  // Written before setup() because the recorded gateways are read during the start. The Hub in the
  // file is the one named in `capture.hub_urls` below.
  std::ofstream(state_dir() / "hub-gateways.json")
      << R"({"hub":"https://hub.example.org","gateways":["wss://gw1.example.net"]})";
  capture.hub_urls = {"https://hub.example.org"};
  ASSERT_TRUE(setup().ok());
  auto* main = app.fake_window("main");
  auto* bubble = app.fake_window("bubble");
  const std::string first_policy = main->settings.content_security_policy;
  EXPECT_NE(first_policy.find(" wss://gw1.example.net https://gw1.example.net"), std::string::npos) << first_policy;

  auto node = app.states().get<NodeProcessState>();
  {
    // The node's fields are shared with worker threads and change together under this lock, so
    // that a reader cannot pair the new address with the old keys.
    std::lock_guard lock(node->mu);
    node->http = "http://127.0.0.1:8790";
    node->admin_key = "admin-2";
    node->tenant_key = "tenant-2";
  }
  auto hubs = app.states().get<HubGatewayState>();
  // Records what the page of this window was loaded with, as WebSocket origins only. It still
  // names port 8787 although the state has moved to 8790, since the page has not been loaded
  // again.
  EXPECT_EQ(hubs->in_force["main"], (Strings{"ws://127.0.0.1:8787", "wss://hub.example.org", "wss://gw1.example.net"}));
  ASSERT_TRUE(commands::admit_hub_gateway(*hubs, "main", "https://hub.example.org", "wss://gw2.example.net/gateway",
                                          state_dir() / "hub-gateways.json")
                  .value());
  // The reload asks page_setup again, which is how the new node and the second gateway reach the
  // settings checked below.
  main->reload();

  EXPECT_EQ(main->settings.init_script, build_init_script("http://127.0.0.1:8790", "tenant-2", "admin-2"));
  auto policy = config::policy_directives(main->settings.content_security_policy);
  // The old port 8787 is gone, not kept beside the new one. The second gateway was given with the
  // path /gateway and appears as its bare origin, again with an https twin, after the first.
  EXPECT_EQ(policy["connect-src"],
            "'self' http://127.0.0.1:8790 ws://127.0.0.1:8790 https://hub.example.org wss://hub.example.org "
            "wss://gw1.example.net https://gw1.example.net wss://gw2.example.net https://gw2.example.net");
  EXPECT_EQ(hubs->in_force["main"].back(), "wss://gw2.example.net");
  // Another path on the same origin. The first call returned true because the loaded page did not
  // admit that gateway; after the reload it is in force, so there is nothing new and the answer is
  // false.
  EXPECT_EQ(commands::admit_hub_gateway(*hubs, "main", "https://hub.example.org", "wss://gw2.example.net/x",
                                        state_dir() / "hub-gateways.json")
                .value(),
            false);
  // The bubble was not reloaded, so it keeps the old node's script and its first policy until its
  // own next load.
  EXPECT_EQ(bubble->settings.init_script, build_init_script("http://127.0.0.1:8787", "tenant", "admin"));
  EXPECT_EQ(bubble->settings.content_security_policy, first_policy);
}

TEST_F(SetupTest, TheShellsBuiltInCommandsReachTheWindowsAndStartAtLogin) {
  ASSERT_TRUE(setup().ok());
  auto* main = app.fake_window("main");
  auto* bubble = app.fake_window("bubble");
  // A double click on a drag region: maximise, then restore; the fixed-size bubble has no such state.
  for (bool want : {true, false}) {
    ASSERT_TRUE(app.call("main", "plugin:window|internal_toggle_maximize")->ok());
    EXPECT_EQ(main->maximized, want);
    EXPECT_EQ(**app.call("main", "plugin:window|is_maximized"), want);
  }
  // The command succeeds for the bubble but changes nothing, so a double click on its drag region
  // is no error for its page.
  ASSERT_TRUE(app.call("bubble", "plugin:window|internal_toggle_maximize")->ok());
  EXPECT_FALSE(bubble->maximized);

  EXPECT_EQ(**app.call("main", "plugin:autostart|is_enabled"), false);
  ASSERT_TRUE(app.call("main", "plugin:autostart|enable")->ok());
  EXPECT_TRUE(app.autostart_.enabled);

  ASSERT_TRUE(app.call("bubble", "plugin:event|emit_to", {{"target", "main"}, {"event", "x"}, {"payload", 1}})->ok());
  ASSERT_FALSE(app.emitted.empty());
  EXPECT_EQ(app.emitted.back().target, "main");
  EXPECT_EQ(app.emitted.back().payload, 1);
  EXPECT_FALSE(app.call("main", "plugin:event|emit", {{"payload", 1}})->ok());  // no event name

  // Permitted, but this shell has no such facility; not permitted at all.
  EXPECT_EQ(app.call("main", "plugin:menu|new")->error(), "plugin:menu|new is not available in this shell");
  // A command outside the permitted list is refused with a different message from one that is
  // permitted but has no counterpart here.
  EXPECT_EQ(app.call("main", "plugin:updater|check")->error(), "Command plugin:updater|check not allowed by ACL");
}

TEST_F(SetupTest, TrayItemsAndIcon) {
  ASSERT_TRUE(setup().ok());
  auto* main = app.fake_window("main");
  auto* tray = static_cast<shell::fake::FakeTray*>(app.tray());
  // Hides the window by hand, so that "open" has something to bring back.
  main->visible = false;
  main->calls.clear();  // the page's load

  tray->click("open");
  // The order is part of the check: the window is restored and shown before it is given the focus.
  EXPECT_EQ(main->calls, (Strings{"unminimize", "show", "set_focus"}));
  EXPECT_TRUE(main->visible);

  main->calls.clear();
  tray->click("check_update");
  EXPECT_EQ(main->calls, (Strings{"unminimize", "show", "set_focus"}));
  ASSERT_EQ(app.emitted.size(), 1u);
  // Sent to "*" and not to one window, with a null payload: the event only asks for a check, and
  // the main window has been brought forward to show the result.
  EXPECT_EQ(app.emitted[0].target, "*");
  EXPECT_EQ(app.emitted[0].event, "vy://check-update");
  EXPECT_TRUE(app.emitted[0].payload.is_null());

  tray->click("bubble");
  tray->click("bubble");
  // The item starts ticked, so the first click asks for hidden and the second for visible. Each
  // click acts on the opposite of the tick it reads.
  EXPECT_EQ(rec->bubble_visible_set, (std::vector<bool>{false, true}));
  EXPECT_TRUE(tray->item("bubble")->checked);
  tray->fail_check_reads = true;  // an unreadable tick hides the bubble and unticks the item
  tray->click("bubble");
  EXPECT_EQ(rec->bubble_visible_set.back(), false);
  EXPECT_FALSE(tray->item("bubble")->checked);

  // An item that is only text, an id that is not known and a single click on the icon must all
  // leave the main window alone. Only the double click brings it forward.
  main->calls.clear();
  tray->click("copyright");
  tray->click("unknown");
  tray->settings.on_icon(shell::TrayIconEvent::Click);
  EXPECT_TRUE(main->calls.empty());
  tray->settings.on_icon(shell::TrayIconEvent::DoubleClick);
  EXPECT_EQ(main->calls, (Strings{"unminimize", "show", "set_focus"}));
  EXPECT_FALSE(app.exit_code.has_value());

  // Installed just before the quit, so the single kill recorded below comes from this click.
  app.on_run_event = on_run_event;
  tray->click("quit");
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_EQ(rec->kills, 1);  // the exit handler ended the node child
}

// The hook never ran for this app, so the window is missing and so are the states that the hook
// registers. Both functions must cope with that and must not build a window themselves.
TEST(ShowMainWindow, WithoutAMainWindowDoesNothing) {
  FakeApp app(test_context(), nullptr);
  show_main_window(app);
  on_second_instance(app, {"vyagent"}, "/");
  EXPECT_TRUE(app.windows.empty());
}

}  // namespace
}  // namespace vy::app
