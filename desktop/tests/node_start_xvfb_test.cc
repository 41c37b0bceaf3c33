// The real program when no local node can be started: the window says why and offers to try again, and
// trying again asks the desktop to start the node once more, whose reason then shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
try {
  const panel = await until('the no-node panel', () => document.querySelector('[data-testid="no-local-node"]'));
  const reason = () => document.querySelector('.no-local-node-reason')?.textContent ?? '';
  await until('the start-up reason', () => panel.getAttribute('aria-busy') === 'false' && reason());
  out.first = reason();
  out.console = !!document.querySelector('.cq-frame');
  click(await until('the retry button', () => panel.querySelector('button:not([disabled])')));
  // The second start may fail at once (its program is missing): wait for its reason, not for the busy state.
  await until('the reason of the second start', () => panel.getAttribute('aria-busy') === 'false' && reason() !== out.first, 60000);
  out.second = reason();
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

TEST(NodeStartXvfb, ANodeThatCannotStartShowsWhyAndARetryThatStartsAgain) {
  fs::path root = test_support::private_world("vy-node-start-xvfb");
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "node-start-probe", kProbe);

  app::SetupServices services;
  services.ensure_local_node = [&](const std::string&, std::stop_token) {
    node::NodeConnection c;
    c.http = "http://127.0.0.1:9";
    c.data_dir = (root / "node").string();
    c.error = "port 9 is taken";
    c.ready = false;
    return c;
  };
  // The retry goes through the real command, which starts the node the private world names: a program
  // that is not there, so the second start fails too, with its own reason.
  auto run = test_support::run_with_probe(root / "web", pages, services);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["first"], "port 9 is taken");
  EXPECT_EQ(report["console"], false);
  EXPECT_NE(report["second"].get<std::string>().find("missing"), std::string::npos) << report.dump();
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
