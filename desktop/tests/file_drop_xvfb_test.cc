// Files dragged in from another program, in the real program on a virtual display against the stand-in local
// node: a second X client (support/drag_source.cc) offers a folder and a file as a file manager does
// (text/uri-list), and real pointer events (XTEST) drag them. Over an open chat the drop veil shows and goes
// again when the drag leaves the window undropped; dropped on the chat or on its composer, the file joins the
// composer (the folder is not a file); dropped on the Files panel, both are uploaded into the project, the
// folder with its files, subfolder and empty folder. No veil or window-wide hint is left after any of them,
// also when the drag came by way of the console's rail, where the window-wide hint shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/build_paths.h"
#include "support/child_program.h"
#include "support/typing_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Where the drag source's window sits (no window manager moves it): right of the main window.
constexpr int kSourceX = 1400, kSourceY = 900;

const char* kDropProbe = R"JS(
const out = {};
const SOURCE = { x: 1480, y: 930, screen: true };
async function poll(what, test, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error('never: ' + what);
    await sleep(100);
  }
}
// Where the drag's pointer is on the screen.
let pointer = null;
// Presses on the drag source: a drag starts.
async function press() {
  await s.invoke('xtest', { steps: [{ press: SOURCE }, { pauseMs: 100 }] });
  pointer = SOURCE;
}
// Moves the pointer, its button held, to `to` (a point of the page): the drag hovers there. Answers that point
// on the screen.
async function moveTo(to) {
  const o = await s.invoke('view_origin');
  const at = { x: o.x + to.x, y: o.y + to.y, screen: true };
  const from = pointer;
  const steps = [];
  for (let i = 1; i <= 20; i++) {
    steps.push({ moveTo: { x: Math.round(from.x + ((at.x - from.x) * i) / 20), y: Math.round(from.y + ((at.y - from.y) * i) / 20), screen: true } }, { pauseMs: 40 });
  }
  await s.invoke('xtest', { steps });
  return (pointer = at);
}
// The drag source sends the window under the pointer a position only when the pointer moves, and drops a move
// made while that window has yet to answer the last position: on a busy machine the last steps of a drag are
// lost, and the page keeps seeing the drag short of where it rests. A hand held over a target still trembles:
// this one goes on moving a pixel to and fro until the page shows `what` (`test`), and answers what `test`
// found.
async function holdUntil(what, test) {
  const at = pointer;
  let nudge = 0;
  return poll(what, async () => {
    const v = test();
    if (v) return v;
    nudge = 1 - nudge;
    await s.invoke('xtest', { steps: [{ moveTo: { x: at.x + nudge, y: at.y, screen: true } }] });
    return false;
  });
}
// A drag from the source to `to`, held there until the page shows `what`; by way of the console's rail first
// when `viaRail`, where nothing takes the drop but the console itself, so its window-wide hint shows. Answers
// the point held and what `test` found.
async function hoverUntil(to, what, test, viaRail = false) {
  await press();
  if (viaRail) {
    await moveTo(centre(await until('the console rail', () => visible('.cq-rail'))));
    await holdUntil('the window\'s drop hint over the rail', hint);
  }
  const at = await moveTo(to);
  return { at, shown: await holdUntil(what, test) };
}
const release = (at) => s.invoke('xtest', { steps: [{ moveTo: { x: at.x + 2, y: at.y + 1, screen: true } }, { pauseMs: 100 }, { release: true }] });
const names = async (path) => (await call('GET', '/api/v1/files?path=' + encodeURIComponent(path))).entries.map((e) => e.name).sort();
const text = async (path) => (await call('GET', '/api/v1/files/content?path=' + encodeURIComponent(path))).content;
// The chat's own drop veil, and the console's hint over the whole window.
const veil = () => visible('.cq-drop-veil');
const hint = () => visible('.cq-cn-drop-hint');
const veilsLeft = () => [veil() && 'the chat\'s veil', hint() && 'the window\'s hint'].filter(Boolean);

try {
  const composer = await openChat();
  const chat = await until('the chat view', () => visible(TAB + ' [data-testid="chat-view"]'));
  await settle();
  // A drag over the chat shows its veil; taken back out of the window undropped, nothing is left.
  out.chatVeil = !!(await hoverUntil(centre(chat), 'the chat\'s drop veil', veil, true)).shown;
  await release({ x: SOURCE.x, y: SOURCE.y - 8 });
  out.leftDrag = await s.invoke('drag_ended');
  await until('the veil and the hint gone after the drag left', () => veilsLeft().length === 0);
  // Dropped on the chat: the file joins the composer.
  await release((await hoverUntil(centre(chat), 'the chat\'s drop veil again', veil)).at);
  out.chatDrop = await s.invoke('drag_ended');
  await until('the dropped file in the composer', () => composer.textContent.includes('notes.txt'));
  out.leftAfterChatDrop = veilsLeft();
  out.uploads = await poll('the attachment in the uploads folder', async () => {
    const list = await names('uploads').catch(() => []);
    return list.length > 0 && list;
  });
  // Dropped on the composer itself, which takes the drop from the chat: attached again, nothing left.
  await release((await hoverUntil(centre(composer), 'the chat\'s drop veil over the composer', veil, true)).at);
  out.composerDrop = await s.invoke('drag_ended');
  await poll('the second attachment in the uploads folder', async () => (await names('uploads').catch(() => [])).length === 2);
  out.leftAfterComposerDrop = veilsLeft();

  // Dropped on the Files panel: the folder and the file are uploaded into the project.
  (await until('the Files rail button', () => visible('.cq-rail-btn[data-panel="files"]'))).click();
  const body = await until('the file tree', () => visible('.ft-body'));
  const r = body.getBoundingClientRect();
  const spot = { x: Math.round(r.left + r.width / 2), y: Math.round(r.bottom - 30) };
  const tree = await hoverUntil(spot, 'the tree\'s drop highlight', () => visible('.ft-body.ft-drop'), true);
  out.treeHint = !!tree.shown;
  await release(tree.at);
  out.treeDrop = await s.invoke('drag_ended');
  await poll('the dropped folder in the project', async () => (await names('docs').catch(() => [])).length === 3);
  out.leftAfterTreeDrop = veilsLeft();
  out.tree = {
    root: await names(''),
    docs: await names('docs'),
    sub: await names('docs/sub'),
    empty: await names('docs/empty'),
    a: await text('docs/a.md'),
    b: await text('docs/sub/b.md'),
    notes: await text('notes.txt'),
  };
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

TEST(FileDropXvfb, FilesDraggedFromAnotherProgramReachTheChatAndTheFilesPanel) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  fs::path files = fs::path(::testing::TempDir()) / ("vy-drop-files-" + std::to_string(::getpid()));
  fs::remove_all(files);
  write(files / "notes.txt", "hello drop\n");
  write(files / "docs" / "a.md", "alpha\n");
  write(files / "docs" / "sub" / "b.md", "beta\n");
  fs::create_directories(files / "docs" / "empty");

  test_support::ChildProgram source({build_paths::kDragSource, std::to_string(kSourceX), std::to_string(kSourceY),
                                     (files / "docs").string(), (files / "notes.txt").string()});
  ASSERT_TRUE(source.started());
  ASSERT_EQ(source.next_line(test_support::kSceneHangCap), "ready") << "the drag source never showed";

  // "drag_ended": waits for the drag source to say that its drag is over, and answers what it said.
  auto origin = test_support::view_origin_command();
  auto commands = [&](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (origin(app, call, respond)) return true;
    if (call.name != "drag_ended") return false;
    std::thread([&app, &source, respond = std::move(respond)]() mutable {
      auto line = source.next_line(test_support::kSceneHangCap);
      app.post_to_main([line, respond = std::move(respond)]() mutable {
        if (!line) return respond(Error{"the drag source never said its drag ended"});
        respond(Json(*line));
      });
    }).detach();
    return true;
  };
  auto run = test_support::run_typing_probe("vy-file-drop-xvfb", kDropProbe, test_support::kSceneHangCap, commands);
  fs::remove_all(files);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  // The drag source hears the refusal of the drop on itself, and a copy on each drop in the program.
  EXPECT_EQ(r["leftDrag"], "dropped 0");
  EXPECT_EQ(r["chatDrop"], "dropped 2");
  EXPECT_EQ(r["composerDrop"], "dropped 2");
  EXPECT_EQ(r["treeDrop"], "dropped 2");
  EXPECT_EQ(r["chatVeil"], true);
  EXPECT_EQ(r["uploads"], Json::array({"notes.txt"})) << r.dump();
  EXPECT_EQ(r["treeHint"], true);
  // Nothing of a drag stays on screen once it is over, wherever it was dropped.
  EXPECT_EQ(r["leftAfterChatDrop"], Json::array()) << r.dump();
  EXPECT_EQ(r["leftAfterComposerDrop"], Json::array()) << r.dump();
  EXPECT_EQ(r["leftAfterTreeDrop"], Json::array()) << r.dump();
  const Json& tree = r["tree"];
  EXPECT_EQ(tree["root"], Json::array({"docs", "notes.txt", "uploads"})) << r.dump();
  EXPECT_EQ(tree["docs"], Json::array({"a.md", "empty", "sub"})) << r.dump();
  EXPECT_EQ(tree["sub"], Json::array({"b.md"}));
  EXPECT_EQ(tree["empty"], Json::array());
  EXPECT_EQ(tree["a"], "alpha\n");
  EXPECT_EQ(tree["b"], "beta\n");
  EXPECT_EQ(tree["notes"], "hello drop\n");
}

}  // namespace
}  // namespace vy
