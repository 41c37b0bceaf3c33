// The real program opens a remote device's page, whose console reaches the device through a gateway that
// the Hub names on another host (127.0.0.2, a second loopback host) than its own. On a virtual display,
// with the stand-in local node (the Hub's requests go through it) and, in a process of its own, a stand-in
// Hub with its gateway there and a stand-in device linked to it: the probe signs in as the device's owner
// and opens the device's page. The page's first policy does not admit that gateway: the page has the desktop
// admit it and loads again, once; the console then works over the gateway. The gateway is kept for the Hub
// in the state folder, so the next start admits it from the first load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/build_paths.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "support/node_script.h"
#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Runs at every load of the page; the loads are counted in session storage.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const loads = Number(sessionStorage.getItem('probe-loads') || '0') + 1;
sessionStorage.setItem('probe-loads', String(loads));
const out = { loads };
const devicePage = '#/fleets/f_alice/nodes/n_alice_desk';
try {
  if (!sessionStorage.getItem('probe-signed-in')) {
    // Signed in as Alice on the scene's Hub, then to the device's page.
    localStorage.setItem('vyagent.portal.account', JSON.stringify({ baseUrl: SCENE.hub, token: SCENE.token, account: 'alice@vyagent.test' }));
    sessionStorage.setItem('probe-signed-in', '1');
    location.hash = devicePage;
    location.reload();
    await new Promise(() => {});
  }
  out.route = location.hash;
  await until('the device console', () => document.querySelector('[data-page="remoteNode"] [data-testid="node-console"]'), 90000);
  // Only a console that talks to the device over the gateway knows its models.
  await until('the device console start screen', () => document.querySelector('[data-page="remoteNode"] [data-testid="start-screen"] .cq-starters'), 60000);
  out.admittedOnce = sessionStorage.getItem('vyagent.gatewayReload:' + new URL(SCENE.gateway).origin);
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
  out.route = location.hash;
}
await s.invoke('report', out);
)JS";

// The scene in a process of its own, ended with the test; `info` is what it printed once up.
struct Scene {
  test_support::NodeScript process;
  Json info;
  Scene(const fs::path& node, const fs::path& dir)
      : process(node, fs::path(build_paths::kTestsDir) / "support" / "remote_device_scene.mjs",
                {{"VY_STANDIN_HUB_DIR", build_paths::kStandinHubDir},
                 {"VY_STANDIN_NODE_DIR", build_paths::kStandinNodeDir}},
                dir / "scene.log") {
    if (!process.started()) return;
    node::testing::wait_for_state([&] {
      std::ifstream in(process.log());
      std::stringstream text;
      text << in.rdbuf();
      std::string log = text.str();
      std::smatch m;
      if (!std::regex_search(log, m, std::regex("scene: (\\{.*\\})"))) return false;
      info = Json::parse(m[1].str());
      return true;
    });
  }
};

TEST(RemoteDeviceXvfb, ADevicePageOpensThroughAGatewayOnAnotherHost) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) GTEST_SKIP() << "no node program on PATH";
  fs::path root = test_support::private_world("vy-remote-device-xvfb");
  Scene scene(*node_program, root);
  ASSERT_TRUE(scene.info.contains("gateway")) << "the scene did not start; see " << (root / "scene.log");
  const std::string gateway = scene.info["gateway"];
  ASSERT_TRUE(gateway.starts_with("ws://127.0.0.2:")) << gateway;
  // The local node passes the pages' Hub requests on to the scene's Hub alone.
  node::testing::LiveSandbox box(*node_program, {{"VYSTANDIN_HUB_URL", scene.info["hub"].get<std::string>()}});
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";

  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "remote-device-probe", "const SCENE = " + scene.info.dump() + ";\n" + kProbe);
  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token stop) {
    auto deps = box.deps();
    deps.stop = std::move(stop);
    return node::ensure_local_node(deps, workspace);
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["route"], "#/fleets/f_alice/nodes/n_alice_desk");
  EXPECT_EQ(r["admittedOnce"], "1") << r.dump();
  // The sign-in's load, the device page's first load, and one more after the gateway was admitted.
  EXPECT_EQ(r["loads"], 3) << r.dump();

  std::ifstream kept(root / "state" / "hub-gateways.json");
  std::stringstream text;
  text << kept.rdbuf();
  auto record = Json::parse(text.str(), nullptr, false);
  ASSERT_FALSE(record.is_discarded()) << text.str();
  EXPECT_EQ(record["hub"], scene.info["hub"]);
  std::string origin = gateway.substr(0, gateway.find('/', 5));
  EXPECT_EQ(record["gateways"], Json::array({origin}));
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
