// The real web app in the real program's start-up on a virtual display: a user opens the menu of the
// signed-out local console, turns on start at login and keep awake there, and the native side must hold
// both afterwards: the commands answer true, desktop.json keeps keep-awake, the autostart entry exists.
// The signed-out wide layout has no desktop switches, so the probe first asks for a narrow window, where
// they sit in the app bar's menu.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/catalogue.h"
#include "shell/gtk/gtk_shell.h"
#include "support/private_world.h"
#include "support/page_probe.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Clicks like a user, waiting after each step for what the page shows; every step has its own deadline
// inside the test's overall one, so a missing element is reported by name instead of a silent hang.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
// The entry page's inline boot script ran: the page's content policy names it by its hash.
out.boot = typeof window.__vyBootReady;
try {
  await until('the local console', () => document.querySelector('[data-page="localShell"]'));
  await s.invoke('narrow_window', {});
  await until('the narrow layout', () => window.matchMedia('(max-width: 720px)').matches);
  // The window may still be settling to its new size on a busy machine, and a resize closes open menus:
  // the menu is opened once the width has held still for half a second.
  let width = -1, since = Date.now();
  await until('a settled width', () => {
    if (window.innerWidth !== width) [width, since] = [window.innerWidth, Date.now()];
    return Date.now() - since > 500;
  });
  // Asked afresh each time: the menu may render anew (a layout change on a busy machine) and an element
  // held from before would never change again. A menu found closed is opened again.
  const switches = () => [...document.querySelectorAll('.desktop-menu [role="menuitemcheckbox"]')];
  const menuOpen = () => {
    if (document.querySelector('.desktop-menu')) return true;
    const button = document.querySelector('.appbar-menu-btn');
    if (button) click(button);
    return false;
  };
  await until('two switches', () => menuOpen() && switches().length === 2);
  out.labels = switches().map((b) => b.textContent);
  // The switches first show what the commands answer at start: both off in a fresh state folder.
  await sleep(300);
  await until('two switches again', () => menuOpen() && switches().length === 2);
  out.before = switches().map((b) => b.getAttribute('aria-checked'));
  for (const i of [0, 1]) {
    await until('switch ' + i, () => menuOpen() && switches()[i]);
    click(switches()[i]);
    await until('switch ' + i + ' on', () => menuOpen() && switches()[i] && switches()[i].getAttribute('aria-checked') === 'true');
  }
  out.shown = switches().map((b) => b.getAttribute('aria-checked'));
  out.autostart = await s.invoke('get_autostart');
  out.keepAwake = await s.invoke('get_keep_awake');
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The main window's minimum width keeps the page wide; a test may lift it to see the narrow layout.
void make_main_window_narrow() {
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    if (width < 900) continue;  // the bubble and anything else small
    GdkGeometry g{};
    g.min_width = 320;
    g.min_height = 480;
    gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
    gtk_window_resize(w, 640, 800);
  }
  g_list_free(all);
}

TEST(DesktopMenuXvfb, TheMenuSwitchesTurnOnStartAtLoginAndKeepAwake) {
  fs::path root = test_support::private_world("vy-desktop-menu-xvfb");

  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "menu-probe", kProbe);

  // A node that is there but answers nothing: the console renders its frame and its own errors.
  app::SetupServices services = test_support::unanswering_node_services(root);
  // The test's own command: lifts the main window's minimum width so the page shows its narrow layout.
  auto narrow = [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "narrow_window") return false;
    app.post_to_main([respond = std::move(respond)]() mutable {
      make_main_window_narrow();
      respond(Json(nullptr));
    });
    return true;
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap, narrow);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;

  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["boot"], "function");
  EXPECT_EQ(report["before"], Json::array({"false", "false"})) << report.dump();
  EXPECT_EQ(report["shown"], Json::array({"true", "true"})) << report.dump();
  EXPECT_EQ(report["autostart"], true) << report.dump();
  EXPECT_EQ(report["keepAwake"], true) << report.dump();

  std::string prefs = read_file(root / "state" / "desktop.json");
  EXPECT_NE(prefs.find("\"keep_awake\":true"), std::string::npos) << prefs;
  bool entry = false;
  if (fs::is_directory(root / "config" / "autostart"))
    for (const auto& f : fs::directory_iterator(root / "config" / "autostart"))
      entry = entry || f.path().extension() == ".desktop";
  EXPECT_TRUE(entry) << "no autostart entry in " << (root / "config" / "autostart");
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
