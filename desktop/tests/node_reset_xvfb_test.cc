// The real program resets the local node's data from its page and the console goes on working without a
// restart. On a virtual display, with the stand-in local node started by the real supervisor: the probe
// waits for the local console, opens the debug tools, resets the node's data and confirms. The node comes
// back with new keys and, here, on another port (its old one is not where the reset looks first); the page
// reloads by itself, and the reloaded page must start from the new node: its globals carry the new address
// and keys, its content policy lets it reach the new node (and no longer the old one), and a chat started
// from the console runs a whole turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/states.h"
#include "commands/node_wiring.h"
#include "commands/records.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Runs at every load of the page; what it found before the reset waits in session storage.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = JSON.parse(sessionStorage.getItem('probe-out') || '{}');
const keep = () => sessionStorage.setItem('probe-out', JSON.stringify(out));
// The node's answer to a request of the page itself, which its content policy governs.
async function status(http, key) {
  try {
    const r = await fetch(http + '/api/v1/node/info', { headers: { Authorization: 'Bearer ' + key } });
    return r.status;
  } catch (e) {
    return 'refused';
  }
}
const starters = () => document.querySelector('[data-testid="start-screen"] .cq-starters');
async function beforeTheReset() {
  await until('the local console', starters, 90000);
  out.before = { http: window.__VY_HTTP__, admin: window.__VY_ADMIN_KEY__ };
  out.beforeStatus = await status(out.before.http, out.before.admin);
  sessionStorage.setItem('probe-phase', 'reset');
  keep();
  localStorage.setItem('vyagent.debug', '1');
  window.dispatchEvent(new Event('vyagent:debug-changed'));
  window.dispatchEvent(new Event('vyagent:open-debug'));
  click(await until('the reset button', () => document.querySelector('.debug-tools .debug-danger button:not([disabled])')));
  click(await until('the confirmation', () => document.querySelector('.cq-modal-confirm .modal-actions button:last-child')));
  // The page replaces itself once the node is back; an error stays on the tools.
  const failed = await until('the reload', () => document.querySelector('.debug-tools .msg-err'), 120000);
  throw new Error('the reset failed: ' + failed.textContent);
}
async function afterTheReset() {
  out.after = { http: window.__VY_HTTP__, admin: window.__VY_ADMIN_KEY__ };
  out.afterStatus = await status(out.after.http, out.after.admin);
  out.oldKeyStatus = await status(out.after.http, out.before.admin);
  out.oldNodeStatus = await status(out.before.http, out.before.admin);
  // A chat from the start screen: the console talks to the new node, its events stream in.
  await until('the local console', starters, 60000);
  // Typed into the composer the start screen shows (it may render anew while the console loads); the
  // composer has taken the text once it renders it (its placeholder goes).
  const input = await until('the typed text', () => {
    const el = document.querySelector('[data-testid="start-screen"] .cq-rich-input');
    if (!el) return null;
    if (!el.textContent.includes('你好')) {
      el.focus();
      document.execCommand('insertText', false, '[plain] 你好');
      return null;
    }
    return el.getAttribute('data-empty') !== 'true' && el;
  });
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true }));
  try {
    await until('the finished turn', () => document.querySelector('.cq-row[data-kind="turnEnd"][data-status="completed"]'), 60000);
  } catch (e) {
    out.route = location.hash;
    out.composer = document.querySelector('.cq-rich-input')?.textContent;
    out.rows = [...document.querySelectorAll('.cq-row')].map((r) => r.dataset.kind + ':' + (r.dataset.status || ''));
    out.notice = document.querySelector('.cq-notice, .msg-err, [role="alert"]')?.textContent;
    throw e;
  }
  out.reply = document.querySelector('.cq-row[data-kind="assistant"] .cq-reply')?.textContent ?? '';
}
try {
  if (sessionStorage.getItem('probe-phase') === 'reset') await afterTheReset();
  else await beforeTheReset();
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

TEST(NodeResetXvfb, TheConsoleWorksAfterADataResetWithoutARestart) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) GTEST_SKIP() << "no node program on PATH";
  fs::path root = test_support::private_world("vy-node-reset-xvfb");
  node::testing::LiveSandbox box(*node_program);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  test_support::TestCatalogue pages;
  test_support::add_app_with_probe(pages, "node-reset-probe", kProbe);

  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token stop) {
    auto deps = box.deps();
    deps.stop = std::move(stop);
    return node::ensure_local_node(deps, workspace);
  };
  // The page's reset goes through the real reset and its bookkeeping, over the test's own folders and
  // ports; the node comes back where the reset looks first, ten ports on.
  auto reset = [&box](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "reset_node_data") return false;
    app.runtime().spawn_blocking([&app, &box, respond = std::move(respond)] {
      auto deps = box.deps();
      deps.default_port = static_cast<uint16_t>(box.port_base + 10);
      deps.stop = app.runtime().stop_token();
      auto info = commands::reset_node_data_with(deps, *app.states().get<app::NodeProcessState>());
      respond(info ? Result<Json>(Json(commands::to_json(*info))) : Result<Json>(err(info.error())));
    });
    return true;
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap, reset);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& r = run.report;
  ASSERT_FALSE(r.contains("error")) << r.dump();
  EXPECT_EQ(r["before"]["http"], node::loopback_url(box.port_base));
  EXPECT_EQ(r["beforeStatus"], 200);
  EXPECT_EQ(r["after"]["http"], node::loopback_url(static_cast<uint16_t>(box.port_base + 10)));
  EXPECT_NE(r["after"]["admin"], r["before"]["admin"]);
  EXPECT_EQ(r["afterStatus"], 200) << "the reloaded page's policy admits the node's new address";
  EXPECT_EQ(r["oldKeyStatus"], 401);
  EXPECT_EQ(r["oldNodeStatus"], "refused") << "the old address is neither served nor admitted";
  EXPECT_FALSE(r["reply"].get<std::string>().empty()) << r.dump();
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
