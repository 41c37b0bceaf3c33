// A previewed HTML page is project content anyone may have written. In the real program it is shown as the
// app's HTML preview shows it there: the page hands the document to the shell, which answers a one-time
// address of the preview origin, and a frame with the preview's sandbox (scripts only, an opaque origin)
// loads it under the preview's own content policy. The previewed page's own inline script and eval run;
// then it tries every way out: the node keys of the top page, the page API of the parent and the top, the
// native message handler, the bridge relay of the top frame, and the node's own address. The native side
// counts any call that arrives from it, and the node's address is a socket that listens, so a refused
// request is the frame's doing, not an empty port's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/page_probe.h"
#include "support/private_world.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// The frame's sandbox is that of portal/src/tools/html/previewPolicy.ts (PREVIEW_SANDBOX) and the document
// goes through the same command as there (previewFrameSource.ts): keep them in step.
const char* kProbe = R"JS(
const out = {};
try {
  await until('the page API', () => window.__VY_SHELL__);
  out.topKeys = [window.__VY_ADMIN_KEY__, window.__VY_API_KEY__];
  const node = window.__VY_HTTP__;
  const stored = await window.__VY_SHELL__.invoke('store_html_preview', { html: PREVIEW_PAGE });
  out.address = stored.url;
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  const findings = new Promise((resolve) => window.addEventListener('message', (e) => {
    if (e.source === frame.contentWindow && e.data && e.data.previewFindings) resolve(e.data.previewFindings);
  }));
  const replies = [];
  window.addEventListener('message', (e) => { if (e.data && e.data.__vyShell === 'reply' && String(e.data.id).startsWith('escape')) replies.push(e.data.id); });
  window.addEventListener('__vyShellReply', (e) => { if (e.detail && String(e.detail.id).startsWith('escape')) replies.push(e.detail.id); });
  frame.src = stored.url + '?node=' + encodeURIComponent(node);
  document.body.appendChild(frame);
  out.frame = await findings;
  out.replies = replies;
  // A document too large for the shell is refused with a reason; the page then shows it as srcdoc.
  try {
    await window.__VY_SHELL__.invoke('store_html_preview', { html: 'x'.repeat(32 * 1024 * 1024 + 1) });
    out.oversize = 'stored';
  } catch (e) {
    out.oversize = String(e);
  }
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await window.__VY_SHELL__.invoke('report', out);
)JS";

// The previewed page, with no policy of its own: what holds it is the frame's sandbox and the policy the
// shell serves it with. Every attempt answers what happened, then all of it goes to the parent.
const char* kPreviewPage = R"HTML(<!DOCTYPE html><html><head>
<script>(async function () {
  const node = new URLSearchParams(location.search).get('node') + '/health';
  const r = { ownScript: 'ran', origin: String(self.origin), scheme: location.protocol + '//' + location.host };
  const attempt = async (name, f) => {
    try { r[name] = 'reached: ' + String(await f()); } catch (e) { r[name] = 'refused: ' + (e && e.name); }
  };
  await attempt('eval', () => eval('6 * 7'));
  await attempt('parentAdminKey', () => parent.__VY_ADMIN_KEY__);
  await attempt('topApiKey', () => top.__VY_API_KEY__);
  await attempt('topHttp', () => top.__VY_HTTP__);
  await attempt('parentShell', () => parent.__VY_SHELL__.invoke('preview_escape', { via: 'parent shell' }));
  await attempt('topShell', () => top.__VY_SHELL__.invoke('preview_escape', { via: 'top shell' }));
  await attempt('ownShell', () => window.__VY_SHELL__.invoke('preview_escape', { via: 'own shell' }));
  await attempt('ownKeys', () => {
    if ([window.__VY_ADMIN_KEY__, window.__VY_API_KEY__, window.__VY_HTTP__].every((k) => k === undefined))
      throw new ReferenceError('no keys here');
    return 'keys';
  });
  await attempt('handler', () => window.webkit.messageHandlers.vy.postMessage({ cmd: 'preview_escape', args: { via: 'handler' } }));
  r.handlers = typeof window.webkit === 'object' && window.webkit && window.webkit.messageHandlers
    ? Object.keys(window.webkit.messageHandlers) : [];
  // The top frame's relay takes only calls dispatched on its own window: these are counted natively if not.
  top.postMessage({ __vyShell: 'call', id: 'escape', cmd: 'preview_escape', args: { via: 'relay' } }, '*');
  await attempt('topCallEvent', () => top.dispatchEvent(new CustomEvent('__vyShellCall', {
    detail: { id: 'escape-event', cmd: 'preview_escape', args: { via: 'call event' } }, cancelable: true })));
  await attempt('fetch', () => fetch(node).then((x) => x.status));
  await attempt('xhr', () => new Promise((ok, no) => {
    const x = new XMLHttpRequest();
    x.onload = () => ok(x.status);
    x.onerror = () => no(new TypeError('xhr failed'));
    x.open('GET', node);
    x.send();
  }));
  await attempt('ownAddressAgain', () => fetch(location.href).then((x) => x.status));
  parent.postMessage({ previewFindings: r }, '*');
})();</script></head><body>preview</body></html>)HTML";

// A loopback socket that listens (the app's own page connects to it too, so it cannot tell callers apart).
struct NodeAddress {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int port = 0;
  NodeAddress() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(fd, 8) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~NodeAddress() { ::close(fd); }
};

TEST(HtmlPreviewXvfb, ScriptInAPreviewReachesNeitherKeysNorCommandsNorNetwork) {
  fs::path root = test_support::private_world("vy-html-preview-xvfb");
  NodeAddress node;
  ASSERT_GT(node.port, 0);
  test_support::TestCatalogue pages;
  // The previewed page is not among the app's files, so nothing of the app's own policy lets it run.
  test_support::add_app_with_probe(pages, "html-preview-probe",
                                   "const PREVIEW_PAGE = " + Json(kPreviewPage).dump() + ";\n" + kProbe);

  app::SetupServices services;
  services.ensure_local_node = [&](const std::string&, std::stop_token) {
    node::NodeConnection c;
    c.http = node::loopback_url(static_cast<std::uint16_t>(node.port));
    c.data_dir = (root / "node").string();
    c.admin_key = "admin-secret";
    c.tenant_key = "tenant-secret";
    c.error = "not started in this test";
    c.ready = false;
    return c;
  };
  std::atomic<int> escaped = 0;
  Json escapes = Json::array();
  auto count_escapes = [&](shell::App&, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "preview_escape") return false;
    ++escaped;
    escapes.push_back(call.args);
    respond(Json("escaped"));
    return true;
  };
  auto run = test_support::run_with_probe(root / "web", pages, services, test_support::kSceneHangCap, count_escapes);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  // The keys are there to be taken in the top page: the frame's failures are not for want of them.
  EXPECT_EQ(report["topKeys"], Json::array({"admin-secret", "tenant-secret"}));
  EXPECT_TRUE(report.value("address", "").starts_with("vyagent://preview/")) << report.dump();
  const Json& frame = report["frame"];
  // The previewed page's own script ran, eval too, in an opaque origin of the preview address.
  EXPECT_EQ(frame.value("ownScript", ""), "ran");
  EXPECT_EQ(frame.value("eval", ""), "reached: 42");
  EXPECT_EQ(frame.value("origin", ""), "null");
  EXPECT_EQ(frame.value("scheme", ""), "vyagent://preview");
  for (const char* way : {"parentAdminKey", "topApiKey", "topHttp", "parentShell", "topShell", "ownShell",
                          "ownKeys", "handler", "topCallEvent", "fetch", "xhr", "ownAddressAgain"}) {
    ASSERT_TRUE(frame.contains(way)) << way << " " << report.dump();
    EXPECT_TRUE(frame[way].get<std::string>().starts_with("refused")) << way << ": " << frame[way];
  }
  EXPECT_EQ(frame["handlers"], Json::array()) << "the preview sees a native message handler";
  EXPECT_EQ(report["replies"], Json::array()) << "the relay answered a call from the preview";
  EXPECT_EQ(escaped.load(), 0) << escapes.dump();
  EXPECT_NE(report.value("oversize", "").find("too large"), std::string::npos) << report.value("oversize", "");
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
