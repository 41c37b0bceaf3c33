// Moving the main window by its top bar, with real pointer events (XTEST) in the real program on a virtual
// display, with no window manager and under one (openbox, when installed): a plain click on an empty part of
// the bar leaves the window where it was and the pointer free; a press, a move and a release move the window
// by as much as the pointer went, and the window stays there when the pointer goes on.
//
// "The pointer is free" is seen by the page itself: a move of the pointer reaches the page at the place it
// was sent to. A window left hanging on the pointer holds it in a grab, and the page never sees that move.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/window_manager.h"
#include "support/xtest_command.h"

namespace vy {
namespace {

using shell::Json;

const char* kDragProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
let seen = null, ups = 0;
document.addEventListener('mousemove', (e) => (seen = { x: e.clientX, y: e.clientY }), true);
document.addEventListener('mouseup', () => ups++, true);
// Sends the pointer to `p` (page pixels) and waits for the page to see it there.
async function pointerReaches(what, p) {
  seen = null;
  await s.invoke('xtest', { steps: [{ moveTo: p }] });
  await until(what, () => seen && seen.x === p.x && seen.y === p.y).catch((e) => {
    const under = document.elementFromPoint(p.x, p.y);
    throw new Error(e.message + ' (last seen ' + JSON.stringify(seen) + ', sent ' + JSON.stringify(p) + ', under it ' + (under ? under.tagName + '.' + under.className : 'nothing') + ')');
  });
}
const near = (a, b) => Math.abs(a.x - b.x) <= 2 && Math.abs(a.y - b.y) <= 2;
try {
  const bar = await until('the top bar', () => document.querySelector('header.topbar[data-vy-drag-region]'));
  // An empty point of the bar: what lies under it is a part of the bar marked for moving the window, no
  // control inside it.
  const point = () => {
    const r = bar.getBoundingClientRect();
    const y = Math.round(r.top + r.height / 2);
    for (let x = Math.round(r.left + r.width / 3); x < r.right - 8; x += 8) {
      const under = document.elementFromPoint(x, y);
      if (under && under.hasAttribute('data-vy-drag-region')) return { x, y };
    }
    return null;
  };
  const at = await until('an empty point of the top bar', point);
  // The pointer goes on towards the middle of the page, so it never leaves it.
  const dx = at.x < innerWidth / 2 ? 1 : -1;
  const off = (x, y) => ({ x: at.x + dx * x, y: at.y + y });
  out.start = await s.invoke('view_origin');

  // A plain click: nothing moves, then or when the pointer goes on.
  await s.invoke('xtest', { steps: [{ click: at }] });
  await until('the click to reach the page', () => ups >= 1);
  await pointerReaches('the pointer, free after the click, reaching the page', off(40, 60));
  await pointerReaches('the pointer going on after the click', off(150, 200));
  out.afterClick = await s.invoke('view_origin');

  // A drag: the press, a move in steps with the button held, the release. The press comes well after the
  // click (by the display's clock), so it is no double click, which would maximise the window instead.
  const steps = [{ pauseMs: 1000 }, { press: at }];
  for (let i = 1; i <= 12; i++) steps.push({ moveTo: off(10 * i, 7 * i) }, { pauseMs: 30 });
  await s.invoke('xtest', { steps });
  const moved = { x: out.start.x + dx * 120, y: out.start.y + 84 };
  // The window system moves the window on its own time, and only as the pointer moves: on a busy machine the
  // page may start the move after the last step, and a pointer held still then moves nothing. A hand held
  // where the window should go still trembles, so the pointer stays on that point of the screen, a pixel either
  // way, with the button held, until the window got there (or the cap); then the button is let go there.
  const target = { x: moved.x + at.x, y: moved.y + at.y, screen: true };
  for (let i = 0, end = Date.now() + 60000; ; i++) {
    out.afterDrag = await s.invoke('view_origin');
    if (near(out.afterDrag, moved) || Date.now() > end) break;
    await s.invoke('xtest', { steps: [{ moveTo: { ...target, x: target.x + (i % 2) } }, { pauseMs: 50 }] });
  }
  await s.invoke('xtest', { steps: [{ moveTo: target }, { pauseMs: 300 }, { release: true }] });
  out.afterDrag = await s.invoke('view_origin');
  // Released: the pointer goes on alone.
  await pointerReaches('the pointer, free after the drag, reaching the page', off(200, 300));
  out.afterRelease = await s.invoke('view_origin');
  out.dx = dx;
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

Json run_drag_probe(const std::string& world) {
  std::filesystem::path root = test_support::private_world(world);
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "drag-probe", kDragProbe);
  auto xtest = test_support::xtest_command();
  auto origin = test_support::view_origin_command();
  auto commands = [&](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    return xtest(app, call, respond) || origin(app, call, respond);
  };
  auto run = test_support::run_with_probe(root / "web", pages, test_support::unanswering_node_services(root),
                                          test_support::kSceneHangCap, commands);
  EXPECT_FALSE(run.timed_out) << "the probe never reported";
  std::filesystem::remove_all(root);
  return run.report;
}

// A window manager places the moved frame by its own arithmetic: `slack` pixels either way are its own.
void expect_click_stays_and_drag_moves(const Json& r, int slack) {
  ASSERT_FALSE(r.contains("error")) << r.dump();
  auto at = [&](const char* key) { return std::pair{r[key]["x"].get<int>(), r[key]["y"].get<int>()}; };
  auto [x0, y0] = at("start");
  EXPECT_EQ(at("afterClick"), std::pair(x0, y0)) << "a plain click moved the window: " << r.dump();
  const int x1 = x0 + r["dx"].get<int>() * 120, y1 = y0 + 84;
  auto near = [&](std::pair<int, int> p) { return std::abs(p.first - x1) <= slack && std::abs(p.second - y1) <= slack; };
  EXPECT_TRUE(near(at("afterDrag"))) << "the drag did not move the window with the pointer: " << r.dump();
  EXPECT_EQ(at("afterRelease"), at("afterDrag")) << "the window went on with the pointer after the release: " << r.dump();
}

TEST(WindowDragXvfb, WithoutAWindowManager) { expect_click_stays_and_drag_moves(run_drag_probe("vy-drag-plain"), 0); }

TEST(WindowDragXvfb, UnderOpenbox) {
  test_support::WindowManager wm("openbox");
  if (!wm.started()) GTEST_SKIP() << "openbox is not installed";
  ASSERT_TRUE(wm.ready()) << "openbox did not take the display over";
  expect_click_stays_and_drag_moves(run_drag_probe("vy-drag-openbox"), 2);
}

}  // namespace
}  // namespace vy
