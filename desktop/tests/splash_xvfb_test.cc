// The start-up splash as the program's web engine draws it: the real entry page of the embedded web app,
// without the app itself (so the splash stays up), in the real program on a virtual display. Its mark sits
// centred in the glowing core of the rings at the core's scale, and the product name stands below the rings,
// in the light theme and the dark one, wide and narrow. Where the engine paints without compositing, its
// animations move in steps that fall on shared tenths of a second. Before the page paints anything, the window
// already shows the splash's colour, never a white frame.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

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

// The program's main window (the bubble's title names it too, after a separator), or null.
GtkWindow* main_window() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !found; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "VeyraAI助手") found = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  return found;
}

// The main window's minimum width keeps the page wide; lifted here to see the narrow layout as well.
void resize_main_window(int width) {
  GtkWindow* w = main_window();
  if (!w) return;
  GdkGeometry g{};
  g.min_width = 320;
  g.min_height = 480;
  gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
  gtk_window_resize(w, width, 800);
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

// What the screen shows at the middle of the main window, as 0xRRGGBB, every 100 ms from its first frame on
// for 1.5 s.
struct EarlyFrames {
  std::vector<unsigned> colours;
  bool drawn = false;
  guint timer = 0;
};

void watch_early_frames(EarlyFrames& frames) {
  frames.timer = g_timeout_add(100, +[](gpointer p) -> gboolean {
    auto& f = *static_cast<EarlyFrames*>(p);
    GtkWidget* w = GTK_WIDGET(main_window());
    if (!w || !gtk_widget_get_mapped(w)) return G_SOURCE_CONTINUE;
    if (!f.drawn) {
      // Mapped now: its first frame is drawn by the next look.
      f.drawn = true;
      return G_SOURCE_CONTINUE;
    }
    GdkWindow* gw = gtk_widget_get_window(w);
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    x += gdk_window_get_width(gw) / 2;
    y += gdk_window_get_height(gw) / 2;
    if (f.colours.empty()) test_support::snap_screen(fs::path(build_paths::kShotsDir) / "splash-first-frame.png");
    if (GdkPixbuf* px = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1)) {
      const guchar* c = gdk_pixbuf_get_pixels(px);
      f.colours.push_back(unsigned(c[0]) << 16 | unsigned(c[1]) << 8 | c[2]);
      g_object_unref(px);
    }
    if (f.colours.size() < 15) return G_SOURCE_CONTINUE;
    f.timer = 0;
    return G_SOURCE_REMOVE;
  }, &frames);
}

TEST(SplashXvfb, TheWindowShowsTheSplashColourBeforeThePagePaints) {
  fs::path root = test_support::private_world("vy-splash-early-xvfb");
  test_support::TestCatalogue pages;
  // The page's first script holds the engine for 3 s before anything of the page is laid out: what the
  // window shows meanwhile is the window's and the web view's own colour, as on a slow first start.
  test_support::add_app_with_probe(pages, "splash-early-probe", "await window.__VY_SHELL__.invoke('report', {});",
                                   [](std::string page) {
                                     const std::string hold =
                                         "<script>for(const end=Date.now()+3000;Date.now()<end;);</script>";
                                     auto at = page.find("<head>");
                                     return at == std::string::npos ? page : page.insert(at + 6, hold);
                                   });
  auto frames = std::make_shared<EarlyFrames>();
  auto services = test_support::unanswering_node_services(root);
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [frames, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    watch_early_frames(*frames);
    return real_start_position(app, prefs);
  };
  auto run = test_support::run_with_probe(root / "web", pages, services);
  if (frames->timer) g_source_remove(frames->timer);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  ASSERT_EQ(frames->colours.size(), 15u) << "the window was not seen for 1.5 s";
  // The splash's ground is #06070d; a white or grey window before it is what the user must not see.
  for (unsigned c : frames->colours) {
    SCOPED_TRACE(::testing::Message() << std::hex << "0x" << c);
    EXPECT_LE(c >> 16, 0x20u);
    EXPECT_LE((c >> 8) & 0xff, 0x20u);
    EXPECT_LE(c & 0xff, 0x20u);
  }
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
