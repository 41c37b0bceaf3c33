// The real program when no local node can be started: the window says why and offers to try again, and
// trying again asks the desktop to start the node once more, whose reason then shows.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "app/startup/run.h"
#include "commands/command_table.h"
#include "shell/gtk/gtk_shell.h"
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

  std::mutex mu;
  Json report;
  std::atomic<bool> timed_out = false;
  app::SetupServices services;
  services.ensure_local_node = [&](const std::string&, std::stop_token) {
    node::NodeConnection c;
    c.http = "http://127.0.0.1:9";
    c.data_dir = (root / "node").string();
    c.error = "port 9 is taken";
    c.ready = false;
    return c;
  };
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    test_support::start_watchdog(app, timed_out);
    return real_start_position(app, prefs);
  };
  // The retry goes through the real command, which starts the node the private world names: a program
  // that is not there, so the second start fails too, with its own reason.
  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "report") {
      {
        std::lock_guard lock(mu);
        report = call.args;
      }
      respond(Json(nullptr));
      app.post_to_main([&app] { app.exit(0); });
    } else {
      commands::handle_invoke(app, call, std::move(respond));
    }
  };

  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  int code = app::run(*shell, pages.catalogue(), invoke, os::system_env(), services);
  ASSERT_FALSE(timed_out) << "the probe never reported";
  EXPECT_EQ(code, 0);

  std::lock_guard lock(mu);
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_EQ(report["first"], "port 9 is taken");
  EXPECT_EQ(report["console"], false);
  EXPECT_NE(report["second"].get<std::string>().find("missing"), std::string::npos) << report.dump();
  fs::remove_all(root);
}

}  // namespace
}  // namespace vy
