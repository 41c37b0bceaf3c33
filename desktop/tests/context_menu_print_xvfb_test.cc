// Two things of the real program that only its own window shows, on a virtual display. A right click: the
// engine's browser menu (Back, Forward, Stop, Reload) never opens over the app, while a text field offers
// cut, copy and paste. And a reply's PDF export, which cannot open a window in the desktop: it prints from
// a hidden frame of the page, and the toolkit's print dialog opens over the main window. The clicks are the
// toolkit's own events on the web view, the print dialog the toolkit's own; screenshots go to
// <build>/test-results/context-print/ for a person to look at.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/build_paths.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// The main window's web view: the one in the largest window (the bubble is small).
WebKitWebView* main_web_view() {
  WebKitWebView* found = nullptr;
  int best = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(l->data), &w, &h);
    if (w * h > best) {
      best = w * h;
      found = WEBKIT_WEB_VIEW(child);
    }
  }
  g_list_free(all);
  return found;
}

// The pop-up menus on screen now (drawn: mapped).
std::vector<GtkMenu*> open_menus() {
  std::vector<GtkMenu*> menus;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (child && GTK_IS_MENU(child)) menus.push_back(GTK_MENU(child));
  }
  g_list_free(all);
  return menus;
}

// The entries of `menus`, each menu closed once read.
std::vector<std::string> take_entries(const std::vector<GtkMenu*>& menus) {
  std::vector<std::string> labels;
  for (GtkMenu* menu : menus) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
      if (!GTK_IS_MENU_ITEM(i->data) || !gtk_widget_get_visible(GTK_WIDGET(i->data))) continue;
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
      labels.emplace_back(label ? label : "");
    }
    g_list_free(items);
    gtk_menu_popdown(menu);
  }
  return labels;
}

// What the engine offered for the last right click after the shell had its say (nothing when the shell
// took the click itself): the stock actions of the menu that would show.
struct Offered {
  bool seen = false;
  std::vector<int> actions;
};

gboolean record_offer(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer p) {
  auto* offered = static_cast<Offered*>(p);
  offered->seen = true;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    offered->actions.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(l->data)));
  return FALSE;
}

// A press and release of the right button at (x, y) of the view, as the toolkit delivers a user's click.
void right_click(WebKitWebView* view, double x, double y) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = x;
    e->button.y = y;
    e->button.x_root = root_x;
    e->button.y_root = root_y;
    e->button.button = 3;
    e->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON3_MASK : 0;
    gdk_event_set_device(e, pointer);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

// Runs `check` on the main thread every 100 ms until it answers true or `limit` has passed.
void poll_main(std::chrono::milliseconds limit, std::function<bool(bool last)> check) {
  struct Poll {
    std::function<bool(bool)> check;
    gint64 end;
  };
  auto* poll = new Poll{std::move(check), g_get_monotonic_time() + limit.count() * 1000};
  g_timeout_add(100, +[](gpointer p) -> gboolean {
    auto* poll = static_cast<Poll*>(p);
    bool last = g_get_monotonic_time() >= poll->end;
    if (!poll->check(last) && !last) return G_SOURCE_CONTINUE;
    delete poll;
    return G_SOURCE_REMOVE;
  }, poll);
}

// The test's own command "right_click" {x, y, name}: the click, then what the engine offered and what
// showed (a menu on screen is kept as <name>.png first).
test_support::ProbeCommand right_click_command(Offered& offered, const fs::path& shots) {
  return [&offered, shots](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "right_click") return false;
    double x = call.args.value("x", 0.0), y = call.args.value("y", 0.0);
    fs::path shot = shots / (call.args.value("name", "right-click") + ".png");
    // Where a menu is due, the wait for it is as long as a busy machine needs; "nothing" is only believed
    // after a while, since no event says that no menu is coming.
    std::chrono::milliseconds limit = call.args.value("expect", "") == "menu"
                                          ? std::chrono::milliseconds(test_support::kSceneHangCap)
                                          : std::chrono::milliseconds(2500);
    app.post_to_main([&offered, x, y, shot, limit, respond = std::move(respond)]() mutable {
      WebKitWebView* view = main_web_view();
      if (!view) return respond(Json{{"error", "no web view"}});
      // Connected once, after the shell's own handler: it sees only what the shell let through.
      if (!g_object_get_data(G_OBJECT(view), "vy-test-offer")) {
        g_signal_connect(view, "context-menu", G_CALLBACK(record_offer), &offered);
        g_object_set_data(G_OBJECT(view), "vy-test-offer", &offered);
      }
      offered = Offered{};
      right_click(view, x, y);
      auto shared = std::make_shared<shell::Responder>(std::move(respond));
      poll_main(limit, [&offered, shared, shot](bool last) {
        auto menus = open_menus();
        if (menus.empty() && !last) return false;
        if (!menus.empty()) test_support::snap_screen(shot);
        auto shown = take_entries(menus);
        (*shared)(Json{{"offered", offered.seen ? Json(offered.actions) : Json(nullptr)}, {"shown", shown}});
        return true;
      });
    });
    return true;
  };
}

const char* kRightClickProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
const centre = (el) => { const r = el.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
try {
  await until('the local console', () => document.querySelector('[data-page="localShell"] [data-testid="node-console"]'));
  // A piece of the page a user right-clicks on, then a text field with some words selected in it.
  const plain = await until('the console frame', () => document.querySelector('[data-testid="node-console"]'));
  out.page = await s.invoke('right_click', { ...centre(plain), name: 'page-menu' });
  const field = document.createElement('input');
  field.value = 'some words';
  Object.assign(field.style, { position: 'fixed', left: '240px', top: '240px', width: '240px', height: '32px', zIndex: '100000' });
  document.body.appendChild(field);
  field.focus();
  field.select();
  await sleep(200);
  out.field = await s.invoke('right_click', { ...centre(field), name: 'field-menu', expect: 'menu' });
  await s.invoke('snap', { name: 'after-right-clicks' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

test_support::ProbeCommand snap_command(const fs::path& shots) {
  return [shots](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "snap") return false;
    fs::path file = shots / (call.args.value("name", "shot") + ".png");
    app.post_to_main([file, respond = std::move(respond)]() mutable {
      test_support::snap_screen(file);
      respond(Json(nullptr));
    });
    return true;
  };
}

test_support::ProbeCommand either(test_support::ProbeCommand a, test_support::ProbeCommand b) {
  return [a, b](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    return a(app, call, respond) || b(app, call, respond);
  };
}

TEST(ContextMenuXvfb, ARightClickOpensNoBrowserMenuAndATextFieldOffersCutCopyPaste) {
  fs::path root = test_support::private_world("vy-context-menu-xvfb");
  const fs::path shots = fs::path(build_paths::kShotsDir);
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "context-probe", kRightClickProbe);
  // A node that is there but answers nothing: the console renders its frame and its own errors.
  app::SetupServices services = test_support::unanswering_node_services(root);
  Offered offered;
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap,
                                          either(right_click_command(offered, shots), snap_command(shots)));
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  // On the page: the shell took the click, no menu at all.
  EXPECT_TRUE(report["page"]["offered"].is_null()) << report.dump();
  EXPECT_EQ(report["page"]["shown"], Json::array()) << report.dump();
  // In the text field: the editing entries alone, and the menu shows them.
  EXPECT_EQ(report["field"]["offered"], Json::array({WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                     WEBKIT_CONTEXT_MENU_ACTION_PASTE}))
      << report.dump();
  EXPECT_EQ(report["field"]["shown"].size(), 3u) << report.dump();
  test_support::discard_world(root);
}

// The scene of the PDF export: a chat whose reply holds code, opened in the main window, its export menu
// used as a user would; the native side is told beforehand to wait for the print dialog.
const char* kPrintProbe = R"JS(
const out = {};
try {
  await until('the console', () => document.querySelector('[data-testid="node-console"]'), 60000);
  await call('POST', '/__standin/reset', { empty: true });
  const seeded = await call('POST', '/__standin/seed', {
    sessions: [{ sessionId: 's_print', projectId: 'desktop', name: 'Print me',
                 turns: [{ input: 'show code', reply: '# Sample\n\n```js\n// note\nconst answer = "yes" + 42;\n```\n\nEnergy: $E=mc^2$\n' }] }],
  });
  location.hash = '#/local/sessions/p/desktop/s/s_print';
  const row = await until('the reply', () => document.querySelector('.cq-row[data-kind="assistant"] [data-testid="reply-export"] button'), 60000);
  row.click();
  const pdf = await until('the PDF entry', () => [...document.querySelectorAll('[role="menuitem"]')].find((m) => /\.pdf|PDF/.test(m.textContent)));
  const dialog = s.invoke('await_print_dialog');
  pdf.click();
  out.dialog = await dialog;
  await sleep(300);
  out.exportError = document.querySelector('.cq-export-error')?.textContent ?? null;
  const frame = document.querySelector('iframe[data-vy-export="pdf"]');
  out.frameKeyword = frame ? getComputedStyle(frame.contentDocument.querySelector('.cq-hl-keyword')).color : null;
  // The formula: typeset with KaTeX's own rules and fonts, and printed once (its MathML copy is hidden).
  const doc = frame?.contentDocument;
  const formula = doc?.querySelector('.katex');
  const mathml = doc?.querySelector('.katex-mathml');
  out.formulaFont = formula ? getComputedStyle(formula).fontFamily : null;
  out.mathmlBox = mathml ? Math.round(mathml.getBoundingClientRect().width) : null;
  out.formulaWidth = formula ? Math.round(doc.querySelector('.katex-html').getBoundingClientRect().width) : null;
  out.katexFontLoaded = doc ? [...doc.fonts].some((f) => f.family.replace(/"/g, '') === 'KaTeX_Main' && f.status === 'loaded') : null;
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

// The test's own command "await_print_dialog": answers once the toolkit's print dialog is on screen (its
// title, after a screenshot), closing it again; or "found": false once the scene's hang cap has passed.
test_support::ProbeCommand print_dialog_command(const fs::path& shots) {
  return [shots](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "await_print_dialog") return false;
    app.post_to_main([shots, respond = std::move(respond)]() mutable {
      auto shared = std::make_shared<shell::Responder>(std::move(respond));
      poll_main(test_support::kSceneHangCap, [shots, shared](bool last) {
        GtkWidget* dialog = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l && !dialog; l = l->next)
          if (gtk_widget_get_mapped(GTK_WIDGET(l->data)) && std::string(G_OBJECT_TYPE_NAME(l->data)) == "GtkPrintUnixDialog")
            dialog = GTK_WIDGET(l->data);
        g_list_free(all);
        if (!dialog) {
          if (last) (*shared)(Json{{"found", false}});
          return last;
        }
        // Drawn a moment later: kept for a person to look at, then closed as a user would.
        g_object_ref(dialog);
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
        Json found{{"found", true}, {"title", title ? title : ""}};
        poll_main(std::chrono::milliseconds(600), [dialog, shots, shared, found](bool done) {
          if (!done) return false;
          test_support::snap_screen(shots / "print-dialog.png");
          (*shared)(found);
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
          g_object_unref(dialog);
          return true;
        });
        return true;
      });
    });
    return true;
  };
}

TEST(PrintXvfb, APdfExportOfAReplyOpensThePrintDialogWithItsCodeInColour) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) GTEST_SKIP() << "no node program on PATH";
  fs::path root = test_support::private_world("vy-print-xvfb");
  node::testing::LiveSandbox box(*node_program);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  const fs::path shots = fs::path(build_paths::kShotsDir);
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "print-probe", std::string(test_support::kNodeCallScript) + kPrintProbe);
  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token) {
    return node::ensure_local_node(box.deps(), workspace);
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap,
                                          either(print_dialog_command(shots), snap_command(shots)));
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["dialog"]["found"], true) << report.dump();
  EXPECT_TRUE(report["exportError"].is_null()) << report.dump();
  // The light palette's keyword colour (#a626a4) in the printed document.
  EXPECT_EQ(report["frameKeyword"], "rgb(166, 38, 164)") << report.dump();
  EXPECT_NE(report["formulaFont"].get<std::string>().find("KaTeX_Main"), std::string::npos) << report.dump();
  EXPECT_LE(report["mathmlBox"].get<int>(), 1) << report.dump();
  EXPECT_GT(report["formulaWidth"].get<int>(), 10) << report.dump();
  EXPECT_EQ(report["katexFontLoaded"], true) << report.dump();
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
