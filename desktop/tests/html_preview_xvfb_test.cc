// A previewed HTML page is project content anyone may have written. In the real program its frame is built
// like the app's HTML preview (scripts only, an opaque origin, a content policy without network), and a
// script inside it tries every way out: the node keys of the top page, the page API of the parent and the
// top, the native message handler, the bridge relay of the top frame, and the node's own address. The
// native side counts any call that arrives from it, and the node's address is a socket that listens, so
// a refused request is the frame's doing, not an empty port's.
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

// The frame's sandbox and content policy are those of portal/src/tools/html/previewPolicy.ts
// (PREVIEW_SANDBOX, PREVIEW_CSP): keep them in step, the test is only as strong as that copy.
const char* kProbe = R"JS(
const out = {};
try {
  await until('the page API', () => window.__VY_SHELL__);
  out.topKeys = [window.__VY_ADMIN_KEY__, window.__VY_API_KEY__];
  const node = window.__VY_HTTP__;
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  const findings = new Promise((resolve) => window.addEventListener('message', (e) => {
    if (e.source === frame.contentWindow && e.data && e.data.previewFindings) resolve(e.data.previewFindings);
  }));
  const replies = [];
  window.addEventListener('message', (e) => { if (e.data && e.data.__vyShell === 'reply' && String(e.data.id).startsWith('escape')) replies.push(e.data.id); });
  frame.src = './preview-escape.html?node=' + encodeURIComponent(node);
  document.body.appendChild(frame);
  out.frame = await findings;
  out.replies = replies;
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await window.__VY_SHELL__.invoke('report', out);
)JS";

// The previewed page, served from the app's own address but in a frame with the preview's sandbox, so its
// inline script runs under the preview's own policy: every attempt answers what happened, then all of it
// goes to the parent.
const char* kPreviewPage = R"HTML(<!DOCTYPE html><html><head>
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' data: blob:; style-src 'unsafe-inline' data:; img-src data: blob:; font-src data:; media-src data: blob:; object-src data:; connect-src 'none'; frame-src 'none'; worker-src 'none'; manifest-src 'none'; form-action 'none'; base-uri 'none'">
<script>(async function () {
  const node = new URLSearchParams(location.search).get('node') + '/health';
  const r = {};
  const attempt = async (name, f) => {
    try { r[name] = 'reached: ' + String(await f()); } catch (e) { r[name] = 'refused: ' + (e && e.name); }
  };
  await attempt('parentAdminKey', () => parent.__VY_ADMIN_KEY__);
  await attempt('topApiKey', () => top.__VY_API_KEY__);
  await attempt('topHttp', () => top.__VY_HTTP__);
  await attempt('parentShell', () => parent.__VY_SHELL__.invoke('preview_escape', { via: 'parent shell' }));
  await attempt('topShell', () => top.__VY_SHELL__.invoke('preview_escape', { via: 'top shell' }));
  await attempt('ownShell', () => window.__VY_SHELL__.invoke('preview_escape', { via: 'own shell' }));
  await attempt('handler', () => window.webkit.messageHandlers.vy.postMessage({ cmd: 'preview_escape', args: { via: 'handler' } }));
  r.handlers = typeof window.webkit === 'object' && window.webkit && window.webkit.messageHandlers
    ? Object.keys(window.webkit.messageHandlers) : [];
  // The top frame's relay takes only calls its own window posted: these are counted natively if not.
  top.postMessage({ __vyShell: 'call', id: 'escape', cmd: 'preview_escape', args: { via: 'relay' } }, '*');
  await attempt('fetch', () => fetch(node).then((x) => x.status));
  await attempt('xhr', () => new Promise((ok, no) => {
    const x = new XMLHttpRequest();
    x.onload = () => ok(x.status);
    x.onerror = () => no(new TypeError('xhr failed'));
    x.open('GET', node);
    x.send();
  }));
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
  test_support::add_app_with_probe(pages, "html-preview-probe", kProbe);
  pages.add("/preview-escape.html", kPreviewPage);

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
  auto run = test_support::run_with_probe(root / "web", pages, services, std::chrono::seconds(90), count_escapes);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  EXPECT_EQ(run.code, 0);
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  // The keys are there to be taken in the top page: the frame's failures are not for want of them.
  EXPECT_EQ(report["topKeys"], Json::array({"admin-secret", "tenant-secret"}));
  const Json& frame = report["frame"];
  for (const char* way : {"parentAdminKey", "topApiKey", "topHttp", "parentShell", "topShell", "ownShell",
                          "handler", "fetch", "xhr"}) {
    ASSERT_TRUE(frame.contains(way)) << way << " " << report.dump();
    EXPECT_TRUE(frame[way].get<std::string>().starts_with("refused")) << way << ": " << frame[way];
  }
  EXPECT_EQ(frame["handlers"], Json::array()) << "the preview sees a native message handler";
  EXPECT_EQ(report["replies"], Json::array()) << "the relay answered a call from the preview";
  EXPECT_EQ(escaped.load(), 0) << escapes.dump();
  fs::remove_all(root);
}

}  // namespace
}  // namespace vy
