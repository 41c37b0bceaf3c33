// Starts the real GTK shell on a virtual display with a small catalogue and checks, from inside the page,
// what a page of the app sees: the init script's globals, module scripts over the app's scheme, a
// command's answer and rejection, the permission check of built-in commands, and an event from native code;
// and, from outside, that the page counts as shown only once it says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

using test_support::unordered;

const char* kIndex = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/probe.js"></script></head><body>smoke</body></html>)HTML";

const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = { mode: window.__VY_MODE__, http: window.__VY_HTTP__, key: window.__VY_ADMIN_KEY__ };
out.version = await s.appVersion();
out.echo = await s.invoke('echo', { x: 1, text: '中文' });
try { await s.invoke('fail'); } catch (e) { out.failure = e; }
try { await s.invoke('plugin:window|close'); } catch (e) { out.acl = e; }
out.visible = await s.invoke('plugin:window|is_visible');
s.listen('vy://ping', (payload) => {
  out.event = payload;
  document.body.dataset.shown = 'yes';
  s.invoke('report', out);
});
await s.invoke('ready');
)JS";

TEST(ShellSmoke, PageReachesNativeCodeAndBack) {
  test_support::TestCatalogue pages;
  pages.add("/index.html", kIndex).add("/assets/probe.js", kProbe);
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();

  shell::Json report;
  std::vector<std::string> loads;  // what the shell told of the page's load, in order
  std::vector<std::string> loads_at_ready;
  shell::App* running = nullptr;
  // Done once the page has reported and has been seen shown.
  auto exit_when_done = [&] {
    if (!report.is_null() && !loads.empty() && loads.back() == "shown") running->exit(0);
  };
  auto shell = shell::gtk::make_gtk_shell({::testing::TempDir() + "/vy-smoke-web"});
  shell::Builder builder;
  builder.invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "echo") return respond(call.args);
    if (call.name == "fail") return respond(err("读取失败：boom"));
    if (call.name == "ready") {
      loads_at_ready = loads;
      respond(shell::Json(nullptr));
      app.emit("vy://ping", shell::Json{{"n", 1}});
      return;
    }
    if (call.name == "report") {
      report = call.args;
      respond(shell::Json(nullptr));
      exit_when_done();
      return;
    }
    respond(err("unexpected " + call.name));
  };
  builder.setup = [&](shell::App& app) -> Result<void> {
    shell::WindowSettings w;
    w.label = "main";
    w.page = "index.html";
    w.title = "smoke";
    w.shown_when = "document.body.dataset.shown === 'yes'";
    running = &app;
    w.on_page_load = [&](shell::PageLoad l, const std::string&) {
      loads.push_back(l == shell::PageLoad::Started ? "started" : l == shell::PageLoad::Finished ? "finished" : "shown");
      exit_when_done();
    };
    w.init_script = R"(window.__VY_HTTP__="http://127.0.0.1:1";window.__VY_ADMIN_KEY__="a\"b";window.__VY_MODE__="desktop";)";
    auto created = app.create_window(std::move(w));
    if (!created) return err(created.error());
    return {};
  };
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context);
  ASSERT_TRUE(run.built.ok());
  ASSERT_FALSE(run.timed_out) << "the page never reported";
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(report["mode"], "desktop");
  EXPECT_EQ(report["http"], "http://127.0.0.1:1");
  EXPECT_EQ(report["key"], "a\"b");
  EXPECT_EQ(report["version"], "0.3.25");
  EXPECT_EQ(unordered(report["echo"]), unordered(shell::Json{{"x", 1}, {"text", "中文"}}));
  EXPECT_EQ(report["failure"], "读取失败：boom");  // the bare text, not an Error object
  EXPECT_EQ(report["acl"], "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(report["visible"], true);
  EXPECT_EQ(unordered(report["event"]), unordered(shell::Json{{"n", 1}}));
  // Not shown before the page's own sign, loaded or not.
  EXPECT_EQ(std::count(loads_at_ready.begin(), loads_at_ready.end(), "shown"), 0);
  EXPECT_EQ(loads, (std::vector<std::string>{"started", "finished", "shown"}));
}

}  // namespace
}  // namespace vy
