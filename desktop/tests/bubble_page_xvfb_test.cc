// The real bubble page in the real program's start-up on a virtual display, against the stand-in local node
// and its scripted agent: a running chat makes the ball show its count, the finished turn shows the toast
// and the window takes the toast's size, a turn that ends while no notification stream is open is announced
// all the same, hovering opens the panel at the panel's size, and a click on the chat there brings the hidden
// main window back on that chat's route. Screenshots of the screen at each step go to
// <build>/test-results/bubble-page/ for a person to look at.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/startup/run.h"
#include "bubble/bubble_screen.h"
#include "commands/command_table.h"
#include "config/catalogue.h"
#include "core/build_paths.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "shell/gtk/gtk_shell.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Shared by both probes: waits for state, each wait with its own deadline and name. The deadlines only turn
// a hang into a named failure: a busy machine may take many seconds for a step.
const char* kProbeHead = R"JS(
const s = window.__VY_SHELL__;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error('never: ' + what);
    await sleep(50);
  }
}
)JS";

// The bubble window drives the scene: it sets up the chat on the node, then looks and clicks as a user.
const char* kBubbleProbe = R"JS(
const node = window.__VY_HTTP__;
const auth = { Authorization: 'Bearer ' + window.__VY_ADMIN_KEY__, 'Content-Type': 'application/json' };
async function call(method, path, body) {
  const res = await fetch(node + path, { method, headers: auth, body: body === undefined ? undefined : JSON.stringify(body) });
  if (!res.ok) throw new Error(method + ' ' + path + ': ' + res.status);
  return (await res.json()).data;
}
const rect = () => s.invoke('bubble_rect');
// The window's size and place arrive from the window system one after the other: a layout has settled
// once the size is the layout's and the right edge is back where the collapsed ball had it.
// The toast's layout lasts six seconds, which a busy machine can spend between two looks: every size the page
// is given is also read at once, and a layout counts as seen if any reading showed it.
let ballRight = null;
const readings = [];
addEventListener('resize', () => { rect().then((r) => readings.push(r), () => {}); });
const fits = (w, h) => (r) => r.w === w && r.h === h && r.x + r.w === ballRight;
const sized = (w, h) => async () => { const r = await rect(); return (fits(w, h)(r) && r) || readings.find(fits(w, h)); };
// Lets the held turn go and answers its toast's text. The toast is watched for from before, for the same
// reason as the sizes above.
async function toastOnRelease(what) {
  let text = null;
  const watcher = new MutationObserver(() => {
    const t = document.querySelector('.bubble-toast');
    if (t && text === null) text = t.textContent;
  });
  watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
  try {
    await call('POST', '/__standin/config', { agentStepMs: 20 });
    return await until(what, () => text);
  } finally {
    watcher.disconnect();
  }
}
const out = {};
try {
  await until('the ball', () => document.querySelector('.bubble-ball'));
  const ball = await until('the collapsed ball', async () => { const r = await rect(); return r.w === 48 && r; });
  ballRight = ball.x + ball.w;
  await call('POST', '/__standin/reset', { empty: true });
  // The turn is held (steps of an hour) while the probe looks at it running, so it ends only once the
  // probe watches for its toast, however slowly the machine gets there.
  await call('POST', '/__standin/config', { agentStepMs: 3600000 });
  const created = await call('POST', '/api/v1/sessions', {});
  out.sessionId = created.sessionId;
  const states = await call('GET', '/api/v1/node/session-states');
  out.projectId = states.sessions.find((x) => x.sessionId === out.sessionId).projectId;
  await call('POST', '/api/v1/sessions/' + encodeURIComponent(out.sessionId) + '/turns', { input: '[plain] 整理一下工作区' });

  await until('the running count', () => document.querySelector('.bubble-ball.mode-running .bubble-count'));
  out.count = document.querySelector('.bubble-count').textContent;
  await s.invoke('snap', { name: 'running' });
  await s.invoke('hide_main');

  out.toast = await toastOnRelease('the toast');
  out.toastRect = await until('the toast size', sized(260, 60));
  await s.invoke('snap', { name: 'toast' });

  // A second turn ends while no notification stream is open (the node dropped them and refuses the first
  // reconnections, as a busy or restarting node may): the stream's reopening still brings its toast, and
  // the ball stops counting it.
  await until('the toast gone', async () => !document.querySelector('.bubble-toast') && fits(48, 48)(await rect()));
  await call('POST', '/__standin/config', { agentStepMs: 3600000 });
  await call('POST', '/api/v1/sessions/' + encodeURIComponent(out.sessionId) + '/turns', { input: '[plain] 再整理一次' });
  await until('the running count again', () => document.querySelector('.bubble-ball.mode-running .bubble-count'));
  await call('POST', '/__standin/faults', { path: '/api/v1/notifications/stream', status: 500, times: 4 });
  await call('POST', '/__standin/drop-streams', { stream: 'notifications' });
  out.missedToast = await toastOnRelease('the toast of a turn that ended unheard');
  await until('the ball no longer counting', () => !document.querySelector('.bubble-ball.mode-running'));

  // The pointer comes over the ball.
  document.querySelector('.bubble-ball').dispatchEvent(new PointerEvent('pointerover', { bubbles: true, pointerId: 1, pointerType: 'mouse' }));
  await until('the panel', () => document.querySelector('.bubble-panel'));
  out.panelRect = await until('the panel size', sized(260, 300));
  const item = await until('the chat in the panel', () => document.querySelector('.bubble-item[data-session="' + out.sessionId + '"]'));
  out.itemStatus = item.querySelector('.bubble-item-status').textContent;
  await sleep(300);
  await s.invoke('snap', { name: 'panel' });
  out.mainVisibleBefore = await s.invoke('main_visible');
  item.click();
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('bubble_report', out);
)JS";

// The main window only waits for the route the bubble sends it to. That comes only at the end of the bubble's
// whole walk, so the wait has no cap of its own: the scene's hang cap ends it.
const char* kMainProbe = R"JS(
const out = {};
try {
  const route = () => decodeURIComponent(location.hash.replace(/^#/, '') || location.pathname);
  await until('a chat route', () => route().includes('/sessions/p/'), Infinity);
  out.route = route();
  await until('the chat view', () => document.querySelector('[data-testid="chat-view"]'));
  await sleep(500);
  out.mainVisible = await s.invoke('main_visible');
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('main_report', out);
)JS";

std::string with_probe(std::string page, const std::string& script) {
  const std::string tag = "<script type=\"module\" src=\"./assets/" + script + "\"></script>";
  auto at = page.find("</head>");
  return at == std::string::npos ? page + tag : page.insert(at, tag);
}

TEST(BubblePageXvfb, ARunningChatCountsTheToastAnnouncesItsEndAndAClickOpensIt) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) GTEST_SKIP() << "no node program on PATH";
  fs::path root = test_support::private_world("vy-bubble-page-xvfb");
  node::testing::LiveSandbox box(*node_program);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  const fs::path shots = build_paths::kShotsDir;

  auto real = config::embedded_catalogue();
  test_support::TestCatalogue pages;
  for (const auto& file : real->entries()) {
    auto text = real->get(file.key);
    ASSERT_TRUE(text.has_value()) << file.key;
    std::string body(*text);
    if (file.key == "/bubble.html") body = with_probe(body, "bubble-probe.js");
    if (file.key == "/index.html") body = with_probe(body, "main-probe.js");
    pages.add(std::string(file.key), body);
  }
  pages.add("/assets/bubble-probe.js", std::string(kProbeHead) + kBubbleProbe)
      .add("/assets/main-probe.js", std::string(kProbeHead) + kMainProbe);

  std::mutex mu;
  Json bubble_report, main_report;
  bool timed_out = false;

  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token) {
    return node::ensure_local_node(box.deps(), workspace);
  };
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    app.runtime().after(test_support::kSceneHangCap, [&app, &timed_out] {
      app.post_to_main([&app, &timed_out] {
        timed_out = true;
        app.exit(2);
      });
    });
    return real_start_position(app, prefs);
  };
  auto both_reported = [&] { return !bubble_report.is_null() && !main_report.is_null(); };
  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    const auto& name = call.name;
    if (name == "snap") {
      std::string file = (shots / (call.args.value("name", "shot") + ".png")).string();
      app.post_to_main([file, respond = std::move(respond)]() mutable {
        test_support::snap_screen(file);
        respond(Json(nullptr));
      });
    } else if (name == "bubble_rect" || name == "hide_main" || name == "main_visible") {
      app.post_to_main([&app, name, respond = std::move(respond)]() mutable {
        if (name == "bubble_rect") {
          auto r = bubble::window_logical_rect(*app.window("bubble"));
          respond(Json{{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}});
        } else if (name == "hide_main") {
          (void)app.window("main")->hide();
          respond(Json(nullptr));
        } else {
          respond(Json(app.window("main")->is_visible().value_or(false)));
        }
      });
    } else if (name == "bubble_report" || name == "main_report") {
      respond(Json(nullptr));
      app.post_to_main([&, name, args = call.args, shots] {
        {
          std::lock_guard lock(mu);
          (name == "bubble_report" ? bubble_report : main_report) = args;
        }
        if (name == "main_report") test_support::snap_screen(shots / "main.png");
        if (both_reported() || args.contains("error")) app.exit(0);
      });
    } else {
      commands::handle_invoke(app, call, std::move(respond));
    }
  };

  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  int code = app::run(*shell, pages.catalogue(), invoke, os::system_env(), services);
  std::lock_guard lock(mu);
  ASSERT_FALSE(timed_out) << "bubble: " << bubble_report.dump() << " main: " << main_report.dump();
  EXPECT_EQ(code, 0);

  ASSERT_FALSE(main_report.contains("error")) << main_report.dump();
  ASSERT_FALSE(bubble_report.contains("error")) << bubble_report.dump();
  EXPECT_EQ(bubble_report["count"], "1");
  // The agent named the chat after its first words; the notice names it (in the language the system asks for).
  std::string toast = bubble_report.value("toast", "");
  bool named = toast == "「[plain] 整理一下工作区」已完成" || toast == "“[plain] 整理一下工作区” completed";
  EXPECT_TRUE(named) << toast;
  EXPECT_EQ(bubble_report["missedToast"], bubble_report["toast"]);
  std::string status = bubble_report.value("itemStatus", "");
  EXPECT_TRUE(status == "已完成" || status == "Completed") << status;
  EXPECT_EQ(bubble_report["mainVisibleBefore"], false);
  // Both layouts keep the right edge where the collapsed ball had it.
  EXPECT_EQ(bubble_report["toastRect"]["x"].get<double>() + 260, bubble_report["panelRect"]["x"].get<double>() + 260);

  ASSERT_FALSE(main_report.contains("error")) << main_report.dump();
  std::string want = "/local/sessions/p/" + bubble_report["projectId"].get<std::string>() + "/s/" +
                     bubble_report["sessionId"].get<std::string>();
  EXPECT_EQ(main_report["route"], want);
  EXPECT_EQ(main_report["mainVisible"], true);
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
