// The real program signs in to a Hub the user names: on a virtual display, with the stand-in local node
// and a stand-in Hub in processes of their own, the probe opens the sign-in page from the local console's
// top bar, types the stand-in Hub's address into the Hub address field and signs in; the page must land on
// the workspace page with the session kept for that Hub, every request having gone through the local
// node's Hub proxy (the page's content policy allows no other way). The Hub's gateway is new to the page's
// policy: the page has it admitted and loads once more. Signing in makes this computer one of the user's
// devices (its node enrols at the Hub). A screenshot goes to <build>/test-results/cloud-login/ for a person
// to look at.
//
// And as `make run` starts it: the development Hub (testing/standin-hub/dev.js, as scripts/run starts it)
// named by VYAGENT_HUB_URL is the sign-in page's Hub without typing; the README's user signs in and opens
// a device's console, which reaches the device's stand-in node through the Hub's gateway (admitted from
// the start, since the program was told that Hub).
//
// And with the local node linked to that Hub as one of the user's devices: the devices tab marks that
// device's card as this computer, and signing in again keeps it that device.
//
// Each test is a program run of its own (one shell per process): CTest runs them by name.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/build_paths.h"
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

// What both probes start with: the sign-in page opened from the local console's top bar.
const char* kSignInHead = R"JS(
const s = window.__VY_SHELL__;
const out = {};
// A controlled input takes a value the way typing gives it: through the element's own setter and an event.
function type(el, value) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
}
async function openSignIn() {
  const login = await until('the top bar\'s sign-in button', () => document.querySelector('.topbar .guest-login'), 60000);
  login.click();
  return until('the Hub address field', () => document.querySelector('[data-page="login"] input[name="hubUrl"]'));
}
async function submitSignIn() {
  await until('the submit button', () => !document.querySelector('.login-submit').disabled);
  sessionStorage.setItem('probe-signed-in', '1');
  document.querySelector('.login-submit').click();
}
// A Hub's gateway new to the page's content policy has the page admit it and load again: the probe then
// runs anew, from where the sign-in left off.
const loads = Number(sessionStorage.getItem('probe-loads') || '0') + 1;
sessionStorage.setItem('probe-loads', String(loads));
const signedIn = !!sessionStorage.getItem('probe-signed-in');
const gatewayReloads = () => sessionStorage.getItem('vyagent.gatewayReload:' + new URL(HUB).origin.replace(/^http/, 'ws'));
)JS";

// Alice is one of the stand-in Hub's seeded accounts.
const char* kProbe = R"JS(
try {
  if (!signedIn) {
    const hubField = await openSignIn();
    sessionStorage.setItem('probe-in-frame', String(!!document.querySelector('.topbar') && !!document.querySelector('.login-back')));
    type(hubField, HUB + '/');
    type(document.querySelector('input[name="email"]'), 'alice@vyagent.test');
    type(document.querySelector('input[name="password"]'), PASSWORD);
    await submitSignIn();
    await new Promise(() => {});  // the page goes
  }
  await until('the workspace page', () => document.querySelector('[data-page="workspace"] .ws-summary'), 60000);
  out.inFrame = sessionStorage.getItem('probe-in-frame') === 'true';
  out.route = location.hash;
  const session = JSON.parse(localStorage.getItem('vyagent.portal.account') || 'null');
  out.base = session && session.baseUrl;
  out.account = session && session.account;
  out.loads = loads;
  out.gatewayAdmitted = gatewayReloads();
  // Alice's three seeded devices, two of them online, and this computer, which joined her account as she
  // signed in and is online once its node's link to the Hub is up.
  out.online = (await until('this computer online among Alice\'s devices', () => {
    const v = document.querySelector('[data-tile="online"] .ws-stat-value');
    return v && v.textContent.trim() === '3/4' && v.textContent;
  }, 60000)).trim();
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

// The stand-in Hub in a process of its own, ended with the test: the test suite's (server.js), or the one
// `make run` starts (dev.js, with its data in `dir`).
struct StandinHub {
  std::string url;
  test_support::NodeScript process;
  StandinHub(const fs::path& node, const fs::path& dir, uint16_t port, bool as_make_run = false)
      : url(node::loopback_url(port)),
        process(node, fs::path(build_paths::kStandinHubDir) / (as_make_run ? "dev.js" : "server.js"),
                {{"PORT", std::to_string(port)}}, dir / "standin-hub.log",
                as_make_run ? std::vector<std::string>{"--data", (dir / "hub").string(), "--port", std::to_string(port)}
                            : std::vector<std::string>{}) {
    node::testing::wait_for_state([port] { return node::http_get_loopback(port, "/healthz", std::nullopt).has_value(); });
  }
};

// The program on a virtual display with the page probe `probe` added to the app (run after the app's own
// scripts; `const HUB` names the Hub's address), against a stand-in node and Hub of the test's own; `snap`
// is the probe's screenshot command. Answers the probe's report.
test_support::ProbeOutcome run_login_probe(const std::string& name, const std::string& probe, bool hub_as_make_run,
                                           std::string& hub_url, bool node_linked_as_alices_desk = false) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) return {};
  fs::path root = test_support::private_world("vy-" + name);
  node::testing::LiveSandbox box(*node_program);
  if (box.port_base == 0) {
    ADD_FAILURE() << "no free block of test ports";
    return {};
  }
  // The last port of the sandbox's block: the node takes the first ones.
  const auto hub_port = static_cast<uint16_t>(box.port_base + node::testing::PortBlock::kSize - 1);
  StandinHub hub(*node_program, root, hub_port, hub_as_make_run);
  hub_url = hub.url;
  if (!node::http_get_loopback(hub_port, "/healthz", std::nullopt)) {
    ADD_FAILURE() << "the stand-in Hub did not start";
    return {};
  }
  // The stand-in node passes the pages' Hub requests on to this Hub alone, as scripts/run tells it to; with
  // `node_linked_as_alices_desk` it was linked to the Hub in an earlier run, as Alice's desk (a device the
  // Hub has seeded for her).
  std::vector<std::pair<std::string, std::string>> knobs = {{"VYSTANDIN_HUB_URL", hub.url}};
  if (node_linked_as_alices_desk) knobs.emplace_back("VYSTANDIN_LINKED_NODE_ID", "n_alice_desk");
  node::testing::write_entry_script(box.entry, knobs);
  // What scripts/run hands the program when it started the Hub.
  if (hub_as_make_run) ::setenv("VYAGENT_HUB_URL", hub.url.c_str(), 1);
  const fs::path shots = build_paths::kShotsDir;

  test_support::TestCatalogue pages;
  // The test suite's Hub has the seed's passwords; the one `make run` starts makes its own at the first start.
  std::string password = "alice-pass";
  if (hub_as_make_run) {
    std::ifstream kept(root / "hub" / "accounts.json");
    password = Json::parse(kept, nullptr, false).value("alice@vyagent.test", std::string());
  }
  test_support::add_app_with_probe(pages, name + "-probe",
                                   "const HUB = '" + hub.url + "';\nconst PASSWORD = " + Json(password).dump() +
                                       ";\n" + kSignInHead + probe);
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
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap, snap);
  ::unsetenv("VYAGENT_HUB_URL");
  test_support::discard_world(root);
  return run;
}

TEST(CloudLoginXvfb, TheSignInPageInTheFrameSignsInToTheHubTheUserNames) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  std::string hub;
  auto run = run_login_probe("cloud-login-xvfb", kProbe, /*hub_as_make_run=*/false, hub);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.is_null());
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["inFrame"], true);
  EXPECT_EQ(report["base"], hub);
  EXPECT_EQ(report["account"], "alice@vyagent.test");
  EXPECT_EQ(report["route"], "#/workspace");
  // Alice's seeded devices, two of three online, and this computer, online.
  EXPECT_EQ(report["online"], "3/4");
  // The sign-in's load and one more once the typed Hub's gateway was admitted into the page's policy.
  EXPECT_EQ(report["loads"], 2);
  EXPECT_EQ(report["gatewayAdmitted"], "1");
}

// This computer among Alice's devices: the local node, linked to the Hub as her desk, is the one device whose
// card says so, because the desktop told the page the id the Hub knows the node by.
const char* kThisDeviceProbe = R"JS(
try {
  if (!signedIn) {
    const hubField = await openSignIn();
    type(hubField, HUB + '/');
    type(document.querySelector('input[name="email"]'), 'alice@vyagent.test');
    type(document.querySelector('input[name="password"]'), 'alice-pass');
    await submitSignIn();
    await new Promise(() => {});  // the page goes
  }
  await until('the workspace page', () => document.querySelector('[data-page="workspace"] .ws-summary'), 60000);
  out.nodeId = window.__VY_NODE_ID__ === undefined ? null : window.__VY_NODE_ID__;
  click(await until('the devices tab', () => document.querySelector('#ws-tab-nodes')));
  const cards = await until('Alice\'s three devices', () => {
    const all = [...document.querySelectorAll('#ws-panel-nodes .ws-card')];
    return all.length >= 3 && all;
  }, 60000);
  const tagged = cards.filter((c) => c.querySelector('.ws-card-head .badge-ok'));
  out.tagged = tagged.map((c) => c.querySelector('.ws-card-sub .mono').textContent);
  out.tag = tagged.map((c) => c.querySelector('.ws-card-head .badge-ok').textContent);
  if (tagged.length > 0) tagged[0].scrollIntoView({ block: 'center' });
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await sleep(500);
  await s.invoke('snap', { name: 'this-device' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
  await s.invoke('snap', { name: 'this-device-failed' });
}
await s.invoke('report', out);
)JS";

TEST(CloudLoginXvfb, TheLocalNodeLinkedToTheHubIsMarkedAsThisDevice) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  std::string hub;
  auto run = run_login_probe("this-device-xvfb", kThisDeviceProbe, /*hub_as_make_run=*/false, hub,
                             /*node_linked_as_alices_desk=*/true);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& report = run.report;
  ASSERT_FALSE(report.is_null());
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["nodeId"], "n_alice_desk");
  EXPECT_EQ(report["tagged"], Json::array({"n_alice_desk"})) << report.dump();
  ASSERT_EQ(report["tag"].size(), 1u) << report.dump();
  const std::string tag = report["tag"][0];
  EXPECT_TRUE(tag == "本机" || tag == "This device") << tag;
}

// The README's user, on the Hub `make run` starts: no address typed, a device's console at the end.
const char* kMakeRunProbe = R"JS(
try {
  if (!signedIn) {
    const hubField = await openSignIn();
    sessionStorage.setItem('probe-hub-field', hubField.value);
    type(document.querySelector('input[name="email"]'), 'alice@vyagent.test');
    type(document.querySelector('input[name="password"]'), PASSWORD);
    await submitSignIn();
  }
  await until('the workspace page', () => document.querySelector('[data-page="workspace"] .ws-summary'), 60000);
  out.hubField = sessionStorage.getItem('probe-hub-field');
  out.loads = loads;
  out.gatewayAdmitted = gatewayReloads();
  const session = JSON.parse(localStorage.getItem('vyagent.portal.account') || 'null');
  out.base = session && session.baseUrl;
  location.hash = '#/fleets/f_alice/nodes/n_alice_desk';
  await until('the device console', () => document.querySelector('[data-page="remoteNode"] [data-testid="node-console"]'), 60000);
  // The device's own seeded chat, read through the Hub's gateway.
  out.deviceChat = (await until('the device\'s chat', () => {
    const row = [...document.querySelectorAll('[data-page="remoteNode"] *')].find((e) => e.children.length === 0 && e.textContent === '示例对话');
    return row && row.textContent;
  }, 60000));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await sleep(500);
  await s.invoke('snap', { name: 'make-run-device' });
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
  await s.invoke('snap', { name: 'make-run-failed' });
}
await s.invoke('report', out);
)JS";

TEST(CloudLoginXvfb, MakeRunsHubIsTheDefaultAndADevicesConsoleOpensThroughItsGateway) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  std::string hub;
  auto run = run_login_probe("make-run-hub-xvfb", kMakeRunProbe, /*hub_as_make_run=*/true, hub);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& report = run.report;
  ASSERT_FALSE(report.is_null());
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["hubField"], hub);
  EXPECT_EQ(report["base"], hub);
  EXPECT_EQ(report["deviceChat"], "示例对话");
  // The Hub the program was told of has its gateway in the policy from the first load.
  EXPECT_EQ(report["loads"], 1);
  EXPECT_TRUE(report["gatewayAdmitted"].is_null());
}

}  // namespace
}  // namespace vy
