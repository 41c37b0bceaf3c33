// The real web app in the real program on a virtual display: the banner saying that closing the window keeps
// the program running in the system tray shows only where a tray shows the program's icon. Plain Xvfb has no
// tray, so closing the window quits there and the banner would be false; with a tray panel on the display it
// shows. One scene per process, as in use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/build_paths.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/tray_host.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// The page asks the shell about the tray itself when the console mounts; the probe waits until that answer
// has been given (answers reach the page in order, so it has been read once the probe's own arrives), lets
// the page render what it learnt, and reports whether the banner is there.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
try {
  await until('the local console', () => document.querySelector('[data-page="localShell"]'));
  const end = Date.now() + 60000;
  while ((await s.invoke('tray_questions')) === 0) {
    if (Date.now() > end) throw new Error('never: the page\'s question about the tray');
    await sleep(50);
  }
  out.answers = await s.invoke('tray_answers');
  if (out.answers.includes(true)) await until('the tray banner', () => document.querySelector('.frame-hint'));
  await frames();
  const banner = document.querySelector('.frame-hint');
  out.banner = banner ? banner.textContent : null;
  await frames();
  await s.invoke('snap', { name: out.banner ? 'with-tray' : 'without-tray' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

Json run_scene(const std::string& name) {
  fs::path root = test_support::private_world("vy-tray-banner-xvfb-" + name);
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "tray-probe", kProbe);
  app::SetupServices services = test_support::unanswering_node_services(root);

  // The page's own calls of "tray_has_host" go to the real command table; the test only counts them and
  // keeps what they answered.
  auto answers = std::make_shared<Json>(Json::array());
  auto extra = [answers](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name == "tray_has_host") {
      commands::handle_invoke(app, call, [answers, respond = std::move(respond)](Result<Json> r) mutable {
        if (r.ok()) answers->push_back(r.value());
        respond(std::move(r));
      });
      return true;
    }
    if (call.name == "tray_questions") {
      respond(Json(answers->size()));
      return true;
    }
    if (call.name == "tray_answers") {
      respond(*answers);
      return true;
    }
    return test_support::answer_snap(app, call, respond, build_paths::kShotsDir);
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap, extra);
  EXPECT_FALSE(run.timed_out) << "the probe never reported";
  test_support::discard_world(root);
  return run.report;
}

TEST(TrayBannerXvfb, WithoutATrayTheBannerIsNotShown) {
  Json r = run_scene("none");
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["answers"], Json::array({false})) << r.dump();
  EXPECT_TRUE(r["banner"].is_null()) << r.dump();
}

TEST(TrayBannerXvfb, WithATrayTheBannerSaysTheProgramKeepsRunningThere) {
  test_support::TrayHost tray;
  if (!tray.started()) GTEST_SKIP() << "no tray panel installed (trayer)";
  ASSERT_TRUE(tray.ready()) << "the tray panel never took the display's tray";
  Json r = run_scene("tray");
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["answers"], Json::array({true})) << r.dump();
  EXPECT_NE(r.value("banner", Json()).dump().find("keeps running in the system tray"), std::string::npos) << r.dump();
}

}  // namespace
}  // namespace vy
