// The start-up splash as the program's web engine draws it: the real entry page of the embedded web app,
// without the app itself (so the splash stays up), in the real program on a virtual display. Its mark sits
// centred in the glowing core of the rings at the core's scale, and the product name stands below the rings,
// in the light theme and the dark one, wide and narrow. Where the engine paints without compositing, its
// animations move in steps that fall on shared tenths of a second.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "core/build_paths.h"
#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Measures the splash where it stands: rectangles of the stage (the rings), the core, the mark and the name.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const box = (sel) => {
  const r = document.querySelector(sel).getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
};
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const out = { scenes: [] };
try {
  // Each animation: its length and delay, its timing function, and how many keyframe intervals that applies to.
  out.composited = matchMedia('(-webkit-transform-3d)').matches;
  out.animations = [...document.querySelectorAll('#vy-boot *')].flatMap((el) =>
    el.getAnimations().map((a) => {
      const cs = getComputedStyle(el);
      return { name: a.animationName, duration: parseFloat(cs.animationDuration), delay: parseFloat(cs.animationDelay),
               easing: cs.animationTimingFunction, intervals: a.effect.getKeyframes().length - 1 };
    }));
  for (const [theme, width] of [['light', 1280], ['dark', 1280], ['light', 480]]) {
    localStorage.setItem('vyagent.portal.theme', theme);
    document.documentElement.classList.toggle('dark', theme === 'dark');
    await s.invoke('window_width', { width });
    await until('the width ' + width, () => window.innerWidth === width);
    await frames();
    const scene = { theme, width, stage: box('.vb-stage'), core: box('.vb-core'), mark: box('.vb-mark'), word: box('.vb-word') };
    out.scenes.push(scene);
    await s.invoke('snap', { name: 'splash-' + theme + '-' + width });
  }
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

// The main window's minimum width keeps the page wide; lifted here to see the narrow layout as well.
void resize_main_window(int width) {
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    const char* title = gtk_window_get_title(w);
    if (!title || std::string(title) != "VeyraAI助手") continue;  // the bubble's title names it
    GdkGeometry g{};
    g.min_width = 320;
    g.min_height = 480;
    gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
    gtk_window_resize(w, width, 800);
  }
  g_list_free(all);
}

TEST(SplashXvfb, TheMarkSitsCentredInTheCoreAboveTheName) {
  fs::path root = test_support::private_world("vy-splash-xvfb");
  test_support::TestCatalogue pages;
  // The entry page without the app's own scripts: nothing takes the splash down.
  test_support::add_app_with_probe(pages, "splash-probe", kProbe, [](std::string page) {
    static const std::regex app(R"(<script type="module" crossorigin src="[^"]*"></script>|<link rel="modulepreload"[^>]*>)");
    return std::regex_replace(page, app, "");
  });

  auto extra = [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name == "window_width") {
      int width = call.args.value("width", 1280);
      app.post_to_main([width, respond = std::move(respond)]() mutable {
        resize_main_window(width);
        respond(Json(nullptr));
      });
      return true;
    }
    return test_support::answer_snap(app, call, respond, build_paths::kShotsDir);
  };
  auto run = test_support::run_with_probe(root / "web", pages, test_support::unanswering_node_services(root),
                                          test_support::kSceneHangCap, extra);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  ASSERT_EQ(r["scenes"].size(), 3u) << r.dump();
  for (const Json& scene : r["scenes"]) {
    SCOPED_TRACE(scene.dump());
    auto centre = [](const Json& b, const char* at, const char* size) { return b[at].get<double>() + b[size].get<double>() / 2; };
    const Json &core = scene["core"], &mark = scene["mark"], &stage = scene["stage"], &word = scene["word"];
    // Centred on the core, to the pixel.
    EXPECT_NEAR(centre(mark, "x", "w"), centre(core, "x", "w"), 1.5);
    EXPECT_NEAR(centre(mark, "y", "h"), centre(core, "y", "h"), 1.5);
    // Inside the core: a little smaller than it, never spilling out of the rings.
    EXPECT_LT(mark["w"].get<double>(), core["w"].get<double>());
    EXPECT_GT(mark["w"].get<double>(), core["w"].get<double>() * 0.5);
    EXPECT_NEAR(mark["h"].get<double>(), mark["w"].get<double>(), 1.5);
    // The name stands below the rings.
    EXPECT_GE(word["y"].get<double>(), stage["y"].get<double>() + stage["h"].get<double>());
  }
  // Without compositing every frame of the splash is painted on the page's one thread: its animations step
  // no more than ten times a second, all on the same tenths, so that a frame repaints every moving layer at
  // once instead of each layer starting a frame of its own.
  ASSERT_GE(r["animations"].size(), 14u) << r.dump();
  if (!r["composited"].get<bool>()) {
    static const std::regex steps(R"(steps\((\d+)(, *(end|jump-end))?\))");
    auto on_tenths = [](double seconds) { return std::abs(seconds * 10 - std::round(seconds * 10)) < 1e-6; };
    for (const Json& a : r["animations"]) {
      SCOPED_TRACE(a.dump());
      std::smatch m;
      const std::string easing = a["easing"].get<std::string>();
      ASSERT_TRUE(std::regex_match(easing, m, steps));
      const double step = a["duration"].get<double>() / (std::stod(m[1].str()) * a["intervals"].get<int>());
      EXPECT_GE(step, 0.1 - 1e-9);
      EXPECT_TRUE(on_tenths(step));
      EXPECT_TRUE(on_tenths(a["delay"].get<double>()));
    }
  }
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
