// A page element's tooltip in the real program on a virtual display, with real pointer moves (XTEST), with no
// window manager and under openbox: the pointer rests on an element until the toolkit shows the element's
// title as its tooltip, then the page changes under the resting pointer. A menu that opens over the element,
// or the element removed, takes the tooltip away; a row put in its place brings the row's own; a control that
// stays under the pointer keeps its tooltip, never hidden for a moment while the view looks again.
//
// What shows is read from the toolkit itself: its tooltip window mapped on the display, and the text in it.
// The view looking again is seen by the page: the pointer's moves at its resting place reach the page.
//
// The same in the real app against the stand-in local node, where a click takes the control from under the
// pointer: a chat's Full screen button, and the Delete button of an MCP server in the node settings.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "core/build_paths.h"
#include "node/testing/standin.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/typing_world.h"
#include "support/window_manager.h"
#include "support/xtest_command.h"

namespace vy {
namespace {

using shell::Json;

// The scene is a sheet over the whole app with one element at a known place. `scene` names what the page does
// once the element's tooltip shows: the report holds the tooltip as it was then and as it ended.
const char* kTooltipProbe = R"JS(
const s = window.__VY_SHELL__;
const scene = window.__VY_TOOLTIP_SCENE__;
const out = { scene };
const box = (el, left, top, width, height, z) =>
  Object.assign(el.style, { position: 'fixed', left: left + 'px', top: top + 'px', width: width + 'px',
                            height: height + 'px', zIndex: String(z), background: '#fff', font: '14px sans-serif' });
// Where the pointer rests: on the element, in page pixels.
const rest = { x: 260, y: 144 };
const tooltip = () => s.invoke('tooltip');
// Waits for the tooltip to be as `wanted` says, and answers it.
async function tooltipBecomes(what, wanted) {
  for (const end = Date.now() + 60000; ; await sleep(50)) {
    const t = await tooltip();
    if (wanted(t)) return t;
    if (Date.now() > end) {
      const under = document.elementFromPoint(rest.x, rest.y);
      throw new Error('never: ' + what + ' (last ' + JSON.stringify(t) + ', under the pointer ' +
                      (under ? under.outerHTML.slice(0, 120) : 'nothing') + ')');
    }
  }
}
try {
  // The scene starts once the program's start-up is over: the bubble's page, which loads beside this one in the
  // same web process, has loaded too. While it loads, a look of the engine under the resting pointer may find
  // no title there for a moment and the tooltip goes, and the toolkit shows it again only when the pointer
  // moves: a start-up matter, not one of the page changing under the pointer.
  for (const end = Date.now() + 60000; ; await sleep(50)) {
    const pages = await s.invoke('pages');
    if (pages.some((p) => p.uri.endsWith('/bubble.html')) && pages.every((p) => !p.loading)) break;
    if (Date.now() > end) throw new Error('never: the bubble\'s page loaded (' + JSON.stringify(pages) + ')');
  }
  const sheet = document.createElement('div');
  Object.assign(sheet.style, { position: 'fixed', inset: '0', zIndex: '2147483000', background: '#eee' });
  const row = document.createElement('div');
  row.textContent = 'First row';
  row.title = 'The first row';
  box(row, 100, 120, 320, 48, 1);
  sheet.appendChild(row);
  document.body.appendChild(sheet);
  // Moves the page sees at the resting place, counted from the moment the tooltip showed.
  let moves = 0;
  document.addEventListener('mousemove', (e) => { if (e.clientX === rest.x && e.clientY === rest.y) moves++; }, true);

  // The pointer comes in from beside the element and rests on it.
  await s.invoke('xtest', { steps: [{ moveTo: { x: 60, y: 60 } }, { pauseMs: 100 }, { moveTo: rest }] });
  out.before = await tooltipBecomes('the first row\'s tooltip', (t) => t.shown && t.text === 'The first row');
  await s.invoke('snap', { name: window.__VY_TOOLTIP_SHOTS__ + '-before' });
  moves = 0;

  if (scene === 'MenuOpensOverIt') {
    const menu = document.createElement('div');
    box(menu, 80, 100, 360, 200, 2);
    menu.setAttribute('role', 'menu');
    for (const label of ['Rename', 'Duplicate', 'Delete']) {
      const item = document.createElement('div');
      item.setAttribute('role', 'menuitem');
      item.textContent = label;
      menu.appendChild(item);
    }
    sheet.appendChild(menu);
    out.after = await tooltipBecomes('the tooltip gone under the menu', (t) => !t.shown);
  } else if (scene === 'RowReplaced') {
    const next = document.createElement('div');
    next.textContent = 'Second row';
    next.title = 'The second row';
    box(next, 100, 120, 320, 48, 1);
    row.replaceWith(next);
    out.after = await tooltipBecomes('the second row\'s tooltip', (t) => t.shown && t.text === 'The second row');
  } else if (scene === 'RowRemoved') {
    row.remove();
    out.after = await tooltipBecomes('the tooltip gone with its row', (t) => !t.shown);
  } else if (scene === 'ControlStays') {
    // The control renders anew under the pointer (as a hovered control does), and stays.
    row.textContent = 'First row (hovered)';
    row.style.background = '#def';
    await until('the view to look again three times', () => moves >= 3);
    out.after = await tooltip();
  }
  out.moves = moves;
  await s.invoke('snap', { name: window.__VY_TOOLTIP_SHOTS__ + '-after' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

// The toolkit's tooltip windows: popups of a private type of its own. How often one was unmapped is counted for
// the whole run, so a tooltip hidden and shown again between two questions still shows in the answer.
bool is_tooltip_window(GtkWidget* w) {
  const GType tooltip_window = g_type_from_name("GtkTooltipWindow");  // registered with the first tooltip
  return tooltip_window && G_TYPE_CHECK_INSTANCE_TYPE(w, tooltip_window);
}

std::atomic<int> tooltip_unmaps = 0;

void count_tooltip_unmaps() {
  static const bool hooked = [] {
    g_signal_add_emission_hook(
        g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0,
        [](GSignalInvocationHint*, guint, const GValue* params, gpointer) -> gboolean {
          if (is_tooltip_window(GTK_WIDGET(g_value_get_object(&params[0])))) ++tooltip_unmaps;
          return TRUE;
        },
        nullptr, nullptr);
    return true;
  }();
  (void)hooked;
}

std::string label_text(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
  std::string found;
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c && found.empty(); c = c->next) found = label_text(GTK_WIDGET(c->data));
    g_list_free(children);
  }
  return found;
}

// The probe's "tooltip" command: {shown, text, unmaps}, whether a tooltip window is on the display and what it
// says.
test_support::ProbeCommand tooltip_command() {
  return [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "tooltip") return false;
    app.post_to_main([respond = std::move(respond)]() mutable {
      count_tooltip_unmaps();
      Json answer{{"shown", false}, {"text", ""}};
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next) {
        auto* w = GTK_WIDGET(l->data);
        if (!is_tooltip_window(w) || !gtk_widget_get_mapped(w)) continue;
        answer = Json{{"shown", true}, {"text", label_text(w)}};
      }
      g_list_free(all);
      answer["unmaps"] = tooltip_unmaps.load();
      respond(answer);
    });
    return true;
  };
}

// The probe's "pages" command: [{uri, loading}] for the web view of every window of the program.
test_support::ProbeCommand pages_command() {
  return [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "pages") return false;
    app.post_to_main([respond = std::move(respond)]() mutable {
      Json pages = Json::array();
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l; l = l->next) {
        GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        pages.push_back({{"uri", uri ? uri : ""}, {"loading", bool(webkit_web_view_is_loading(WEBKIT_WEB_VIEW(child)))}});
      }
      g_list_free(all);
      respond(pages);
    });
    return true;
  };
}

// `world` also names the scene's screenshots (<world>-before.png as the tooltip first showed, <world>-after.png).
Json run_scene(const std::string& scene, const std::string& world) {
  std::filesystem::path root = test_support::private_world(world);
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "tooltip-probe",
                                   "window.__VY_TOOLTIP_SCENE__ = '" + scene + "';\nwindow.__VY_TOOLTIP_SHOTS__ = '" +
                                       world + "';\n" + kTooltipProbe);
  auto xtest = test_support::xtest_command();
  auto tooltip = tooltip_command();
  auto loaded = pages_command();
  auto commands = [&](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    return xtest(app, call, respond) || tooltip(app, call, respond) || loaded(app, call, respond) ||
           test_support::answer_snap(app, call, respond, build_paths::kShotsDir);
  };
  auto run = test_support::run_with_probe(root / "web", pages, test_support::unanswering_node_services(root),
                                          test_support::kSceneHangCap, commands);
  EXPECT_FALSE(run.timed_out) << "the probe never reported";
  std::filesystem::remove_all(root);
  return run.report;
}

// A scene (what the page does under the resting pointer) and whether openbox manages the windows.
class TooltipXvfb : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

// The probe waits for the outcome of its scene itself and reports an error naming it when it never comes.
TEST_P(TooltipXvfb, FollowsThePageUnderARestingPointer) {
  const auto& [scene, under_openbox] = GetParam();
  std::optional<test_support::WindowManager> wm;
  if (under_openbox) {
    wm.emplace("openbox");
    if (!wm->started()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(wm->ready()) << "openbox did not take the display over";
  }
  const Json r = run_scene(scene, "vy-tooltip-" + scene + (under_openbox ? "-openbox" : ""));
  ASSERT_FALSE(r.contains("error")) << r.dump();
  if (scene == "ControlStays") {
    EXPECT_EQ(r["after"]["shown"], true) << "the control's tooltip went while it stayed under the pointer: " << r.dump();
    EXPECT_EQ(r["after"]["text"], "The first row") << r.dump();
    EXPECT_EQ(r["after"]["unmaps"], r["before"]["unmaps"]) << "the tooltip was hidden for a moment: " << r.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, TooltipXvfb,
                         ::testing::Combine(::testing::Values("MenuOpensOverIt", "RowReplaced", "RowRemoved",
                                                              "ControlStays"),
                                            ::testing::Values(false, true)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "_UnderOpenbox" : "_NoWindowManager");
                         });

// The same in the real app against the stand-in local node: the pointer rests on a control until its tooltip
// shows and clicks it, and the click takes the control from under the pointer. "FullScreen": a chat's full
// screen button, the timeline and its to-do list then covering the window; "McpRowRemoved": the Delete
// button of an MCP server the user added in the node settings, the row gone and the buttons below it come up.
// What the pointer rests on then has no tooltip of its own, so none may show.
const char* kAppTooltipProbe = R"JS(
const out = { scene: SCENE };
const tooltip = () => s.invoke('tooltip');
// Moves the page sees at the resting place, counted from the click: each is the view looking again.
let rest = null;
let moves = 0;
document.addEventListener('mousemove', (e) => { if (rest && e.clientX === rest.x && e.clientY === rest.y) moves++; }, true);
async function poll(what, test) {
  for (const end = Date.now() + 60000; ; await sleep(50)) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error('never: ' + what);
  }
}

// The chat with a to-do list, shown in its tab; answers its full-screen button.
async function chatWithTodos() {
  const created = await call('POST', '/api/v1/sessions', { mode: 'auto' });
  const id = created.sessionId;
  await call('POST', '/api/v1/sessions/' + encodeURIComponent(id) + '/turns', { input: '整理一下工作区 [noask]' });
  await poll('the turn done', async () => (await call('GET', '/api/v1/sessions/' + encodeURIComponent(id) + '/state')).status === 'completed');
  location.hash = '/local/sessions/p/desktop/s/' + encodeURIComponent(id);
  await until('the to-do list', () => visible(TAB + ' [data-testid="todo-panel"]'));
  return until('the full-screen button', () => visible(TAB + ' .cq-chat-header [data-action="details"] + button'));
}

// The node settings' MCP servers of a project of its own (the default project takes none), with one server
// added; answers its Delete button.
async function addedMcpServer() {
  await call('POST', '/__standin/seed', { projects: [{ id: 'tips', name: 'Tips', workspaceRoot: REPO }] });
  const created = await call('POST', '/api/v1/sessions', {}, 'tips');
  location.hash = '/local/sessions/p/tips/s/' + encodeURIComponent(created.sessionId);
  const select = await until('the provider select', () => visible(TAB + ' .cq-provider-select'));
  setValue(select, '__open_llm_settings__');
  (await until('the MCP section', () => visible(DIALOG + ' .cq-ns-nav-item[data-section="mcp"]'))).click();
  (await until('the MCP servers', () => visible(DIALOG + ' .cq-mcp-add'))).click();
  const remove = await until('the added server\'s Delete', () => [...document.querySelectorAll(DIALOG + ' .cq-mcp-card .cq-mcp-remove')].at(-1));
  remove.scrollIntoView({ block: 'center' });
  await settle();
  // The user names the server first: typing, then a click.
  const name = [...document.querySelectorAll(DIALOG + ' .cq-mcp-card input[name="mcpName"]')].at(-1);
  await s.invoke('xtest', { steps: [{ click: centre(name) }, { pauseMs: 100 }, { type: 'web-tools', intervalMs: 30 }] });
  await settle();
  return remove;
}

try {
  await until('the boot splash going', () => !document.querySelector('#vy-boot:not(.is-done)'), 60000);
  for (const end = Date.now() + 60000; ; await sleep(50)) {
    const pages = await s.invoke('pages');
    if (pages.some((p) => p.uri.endsWith('/bubble.html')) && pages.every((p) => !p.loading)) break;
    if (Date.now() > end) throw new Error('never: the bubble\'s page loaded');
  }
  const control = SCENE === 'FullScreen' ? await chatWithTodos() : await addedMcpServer();
  await settle();
  const at = centre(control);
  const title = control.title;
  out.title = title;
  // The pointer comes in from beside the control (over nothing with a tooltip of its own) and rests on it.
  await s.invoke('xtest', { steps: [{ moveTo: { x: at.x - 30, y: at.y + 30 } }, { pauseMs: 100 }, { moveTo: at }] });
  out.before = await poll('the control\'s tooltip', async () => { const t = await tooltip(); return t.shown && t.text === title && t; });
  await s.invoke('snap', { name: SHOTS + '-before' });
  rest = at;
  moves = 0;
  await s.invoke('xtest', { steps: [{ press: at }, { pauseMs: 80 }, { release: true }] });
  await until('the control gone from under the pointer', () => { const el = document.elementFromPoint(at.x, at.y); return el && !control.contains(el); });
  out.under = document.elementFromPoint(at.x, at.y).className;
  // Until the tooltip goes, the view looks again at the resting place four times a second: four looks are
  // more than it takes.
  out.after = await poll('the view to look again while the tooltip shows', async () => {
    const t = await tooltip();
    return (!(t.shown && t.text === title) || moves >= 4) && t;
  });
  out.moves = moves;
  await s.invoke('snap', { name: SHOTS + '-after' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

class AppTooltipXvfb : public ::testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(AppTooltipXvfb, GoesWhenAClickTakesTheControlAway) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  const auto& [scene, under_openbox] = GetParam();
  std::optional<test_support::WindowManager> wm;
  if (under_openbox) {
    wm.emplace("openbox");
    if (!wm->started()) GTEST_SKIP() << "openbox is not installed";
    ASSERT_TRUE(wm->ready()) << "openbox did not take the display over";
  }
  const std::string world = "vy-tooltip-app-" + scene + (under_openbox ? "-openbox" : "");
  auto tooltip = tooltip_command();
  auto loaded = pages_command();
  auto commands = [&](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    return tooltip(app, call, respond) || loaded(app, call, respond) ||
           test_support::answer_snap(app, call, respond, build_paths::kShotsDir);
  };
  auto run = test_support::run_typing_probe(
      world, "const SCENE = '" + scene + "';\nconst SHOTS = '" + world + "';\n" + kAppTooltipProbe,
      test_support::kSceneHangCap, commands);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_FALSE(r["after"]["shown"] == true && r["after"]["text"] == r["title"])
      << "the control's tooltip stayed over what took its place: " << r.dump();
}

INSTANTIATE_TEST_SUITE_P(Scenes, AppTooltipXvfb,
                         ::testing::Combine(::testing::Values("FullScreen", "McpRowRemoved"), ::testing::Values(false, true)),
                         [](const auto& info) {
                           return std::get<0>(info.param) + (std::get<1>(info.param) ? "_UnderOpenbox" : "_NoWindowManager");
                         });

}  // namespace
}  // namespace vy
