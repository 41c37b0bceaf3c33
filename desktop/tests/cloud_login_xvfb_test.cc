// The real program signs in to a Hub the user names: on a virtual display, with the stand-in local node
// and a stand-in Hub in processes of their own, the probe opens the sign-in page from the local console's
// top bar, types the stand-in Hub's address into the Hub address field and signs in; the page must land on
// the workspace page with the session kept for that Hub, every request having gone through the local
// node's Hub proxy (the page's content policy allows no other way). The Hub's gateway is new to the page's
// policy: the page has it admitted and loads once more. A screenshot goes to
// <build>/test-results/cloud-login/ for a person to look at.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "node/loopback.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "os/process.h"
#include "support/node_script.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Alice is one of the stand-in Hub's seeded accounts.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
// A controlled input takes a value the way typing gives it: through the element's own setter and an event.
function type(el, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
}
async function signIn() {
  const login = await until('the top bar\'s sign-in button', () => document.querySelector('.topbar .guest-login'), 60000);
  login.click();
  const hubField = await until('the Hub address field', () => document.querySelector('[data-page="login"] input[name="hubUrl"]'));
  sessionStorage.setItem('probe-in-frame', String(!!document.querySelector('.topbar') && !!document.querySelector('.login-back')));
  type(hubField, HUB + '/');
  type(document.querySelector('input[name="email"]'), 'alice@vyagent.test');
  type(document.querySelector('input[name="password"]'), 'alice-pass');
  await until('the submit button', () => !document.querySelector('.login-submit').disabled);
  sessionStorage.setItem('probe-signed-in', '1');
  document.querySelector('.login-submit').click();
}
// The typed Hub's gateway is new to the page's content policy: once signed in, the page has the desktop
// admit it and loads again, and this probe runs anew, from where the sign-in left off.
const loads = Number(sessionStorage.getItem('probe-loads') || '0') + 1;
sessionStorage.setItem('probe-loads', String(loads));
try {
  if (!sessionStorage.getItem('probe-signed-in')) {
    await signIn();
    await new Promise(() => {});  // the page goes
  }
  await until('the workspace page', () => document.querySelector('[data-page="workspace"] .ws-tiles'), 60000);
  out.inFrame = sessionStorage.getItem('probe-in-frame') === 'true';
  out.route = location.hash;
  const session = JSON.parse(localStorage.getItem('vyagent.portal.account') || 'null');
  out.base = session && session.baseUrl;
  out.account = session && session.account;
  out.loads = loads;
  out.gatewayAdmitted = sessionStorage.getItem('vyagent.gatewayReload:' + new URL(HUB).origin.replace(/^http/, 'ws'));
  out.online = (await until('the devices', () => {
    const v = document.querySelector('[data-tile="online"] .ws-tile-value');
    return v && v.textContent !== '0/0' && v.textContent;
  })).trim();
  // The window paints after the document changes: give it a moment before the screen is taken.
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await sleep(500);
  await s.invoke('snap', { name: 'workspace' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
  await s.invoke('snap', { name: 'failed' });
}
await s.invoke('report', out);
)JS";

// The stand-in Hub in a process of its own, ended with the test.
struct StandinHub {
  std::string url;
  test_support::NodeScript process;
  StandinHub(const fs::path& node, const fs::path& dir, uint16_t port)
      : url(node::loopback_url(port)),
        process(node, fs::path(VY_STANDIN_HUB_DIR) / "server.js", {{"PORT", std::to_string(port)}},
                dir / "standin-hub.log") {
    node::testing::wait_for_state([port] { return node::http_get_loopback(port, "/healthz", std::nullopt).has_value(); });
  }
};

TEST(CloudLoginXvfb, TheSignInPageInTheFrameSignsInToTheHubTheUserNames) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) GTEST_SKIP() << "no node program on PATH";
  fs::path root = test_support::private_world("vy-cloud-login-xvfb");
  node::testing::LiveSandbox box(*node_program);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  // The last port of the sandbox's block: the node takes the first ones.
  StandinHub hub(*node_program, root, static_cast<uint16_t>(box.port_base + node::testing::PortBlock::kSize - 1));
  ASSERT_TRUE(node::http_get_loopback(static_cast<uint16_t>(box.port_base + node::testing::PortBlock::kSize - 1), "/healthz",
                                      std::nullopt)
                  .has_value())
      << "the stand-in Hub did not start";
  const fs::path shots = VY_SHOTS_DIR;

  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "cloud-login-probe", "const HUB = '" + hub.url + "';\n" + kProbe);

  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token) {
    return node::ensure_local_node(box.deps(), workspace);
  };
  // The test's own command: a screenshot of the virtual screen.
  auto snap = [&shots](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "snap") return false;
    std::string file = (shots / (call.args.value("name", "shot") + ".png")).string();
    app.post_to_main([file, respond = std::move(respond)]() mutable {
      test_support::snap_screen(file);
      respond(Json(nullptr));
    });
    return true;
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, std::chrono::seconds(180), snap);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;

  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["inFrame"], true);
  EXPECT_EQ(report["base"], hub.url);
  EXPECT_EQ(report["account"], "alice@vyagent.test");
  EXPECT_EQ(report["route"], "#/workspace");
  // Alice's seeded devices, two of three online.
  EXPECT_EQ(report["online"], "2/3");
  // The sign-in's load and one more once the typed Hub's gateway was admitted into the page's policy.
  EXPECT_EQ(report["loads"], 2);
  EXPECT_EQ(report["gatewayAdmitted"], "1");
  fs::remove_all(root);
}

}  // namespace
}  // namespace vy
