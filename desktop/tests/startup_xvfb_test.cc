// Starts the program's own start-up (run, the setup hook, the GTK shell, its tray and bubble) on a virtual
// display with a probe page as the main page, and checks from inside the pages what they can reach:
// the app's top page gets the window globals, exactly as the node's texts read; a sandboxed preview frame
// gets none and cannot call a command; a link to a web site goes to the system browser; neither a script
// sending the window to another origin nor a dropped file can replace the app. Then the real program is
// launched a second time: it must hand over to this instance, which brings its hidden main window back,
// and end.
//
// A real drag and drop cannot be driven here, so the drop is played by what the engine does with a file
// dropped on a page that does not take it: a load of its file:// URL in the window, started from the
// native side as a drop's load is.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/startup/run.h"
#include "core/build_paths.h"
#include "shell/gtk/gtk_shell.h"
#include "support/private_world.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using test_support::unordered;
using namespace std::string_literals;

const char* kIndex = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/probe.js"></script></head><body>probe</body></html>)HTML";

// The app's main page: what it sees, what a sandboxed preview frame inside it sees and can do, a link to
// a web site, then off to a page of another origin.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const handler = (w) => typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.vy);
const out = {
  http: window.__VY_HTTP__, api: window.__VY_API_KEY__, admin: window.__VY_ADMIN_KEY__,
  mode: window.__VY_MODE__, platform: window.__VY_PLATFORM__, node: typeof window.__VY_NODE_ID__,
  shell: typeof s, handler: handler(window),
};
// The content policy: no eval, no script the page did not ship, no connection to an origin not named.
const violations = [];
document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
try { eval('1'); out.eval = 'ran'; } catch (e) { out.eval = 'blocked'; }
const injected = document.createElement('script');
injected.textContent = 'window.__injected = 1;';
document.head.appendChild(injected);
await fetch('http://127.0.0.2:9/steal').catch(() => {});
await new Promise((r) => setTimeout(r, 300));
out.injected = typeof window.__injected;
// Engines name an element's script "script-src-elem"; both count as the script rule here.
out.violations = [...new Set(violations.map((d) => (d.startsWith('script-src') ? 'script-src' : d)))].sort();
// The developer tools stay off unless the program was started with its debug setting.
out.devtools = await s.invoke('plugin:webview|internal_toggle_devtools').then(() => 'opened', (e) => e);
let strayReply = false;
window.addEventListener('message', (e) => { if (e.data && e.data.__vyShell === 'reply' && e.data.id === 424242) strayReply = true; });
window.addEventListener('__vyShellReply', (e) => { if (e.detail && e.detail.id === 424242) strayReply = true; });
out.frame = await new Promise((resolve) => {
  window.addEventListener('message', (e) => { if (e.data && e.data.probe === 'frame') resolve(e.data.result); });
  const f = document.createElement('iframe');
  f.setAttribute('sandbox', 'allow-scripts');
  // The page's content policy holds for the frame too: its script is one of the app's files.
  f.srcdoc = '<script src="vyagent://localhost/assets/frame.js"><\/script>';
  document.body.appendChild(f);
});
await new Promise((r) => setTimeout(r, 500));
out.strayReply = strayReply;
const link = document.createElement('a');
link.href = out.http + '/external';
link.textContent = 'web site';
document.body.appendChild(link);
link.click();
await new Promise((r) => setTimeout(r, 300));
out.afterLink = location.href;
await s.invoke('report_main', out);
// Refused: the window stays on the app, and this script goes on.
location.href = out.http + '/foreign.html';
await new Promise((r) => setTimeout(r, 700));
await s.invoke('report_after', { href: location.href, probe: typeof window.__VY_SHELL__ });
)JS";

// The sandboxed preview frame's script.
const char* kFrame = R"JS(
const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vy;
const r = { admin: typeof window.__VY_ADMIN_KEY__, http: typeof window.__VY_HTTP__,
            shell: typeof window.__VY_SHELL__, handler: typeof h };
try { r.parentKey = typeof parent.__VY_ADMIN_KEY__; } catch (e) { r.parentKey = 'blocked'; }
top.postMessage({ __vyShell: 'call', id: 424242, cmd: 'evil', args: {} }, '*');
try {
  top.dispatchEvent(new CustomEvent('__vyShellCall', { detail: { id: 424242, cmd: 'evil', args: {} }, cancelable: true }));
  r.callEvent = 'dispatched';
} catch (e) { r.callEvent = 'blocked'; }
parent.postMessage({ probe: 'frame', result: r }, '*');
)JS";

// What the engine does with a file dropped on the page: it loads the file in the window.
void drop_file_on_main_window(const std::string& file_url) {
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
    if (uri && std::string(uri).ends_with("/index.html")) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(child), file_url.c_str());
  }
  g_list_free(all);
}

// A page of another origin in the main window: it reports over plain HTTP, since it has no bridge.
const char* kForeign = R"HTML(<!doctype html><html><head><meta charset="utf-8"><script>
const r = { admin: typeof window.__VY_ADMIN_KEY__, http: typeof window.__VY_HTTP__, mode: typeof window.__VY_MODE__,
            shell: typeof window.__VY_SHELL__,
            handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vy) };
let replied = false;
window.addEventListener('message', (e) => { if (e.data && e.data.__vyShell === 'reply') replied = true; });
window.postMessage({ __vyShell: 'call', id: 1, cmd: 'evil', args: {} }, '*');
setTimeout(() => { r.replied = replied; fetch('/report?' + encodeURIComponent(JSON.stringify(r))); }, 700);
</script></head><body>elsewhere</body></html>)HTML";

std::string url_decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A web server of another origin on loopback: serves the foreign page and takes its report.
class ForeignSite {
 public:
  explicit ForeignSite(std::function<void(Json)> on_report) : on_report_(std::move(on_report)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignSite() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    for (;;) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      std::string target = req.substr(req.find(' ') + 1);
      target = target.substr(0, target.find(' '));
      std::string body, type = "text/plain";
      if (target == "/foreign.html") {
        body = kForeign;
        type = "text/html; charset=utf-8";
      } else if (target.starts_with("/report?")) {
        on_report_(Json::parse(url_decode(target.substr(8)), nullptr, false));
      }
      std::string res = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      (void)!::write(c, res.data(), res.size());
      ::close(c);
    }
  }
  std::function<void(Json)> on_report_;
  int fd_;
  int port_;
  std::thread thread_;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StartupXvfb, PagesSeeOnlyWhatTheirOriginAllowsAndASecondLaunchHandsOver) {
  // A private world: state, home, runtime folder (the single-instance lock), and a "system browser".
  fs::path root = fs::path(::testing::TempDir()) / ("vy-startup-xvfb-" + std::to_string(::getpid()));
  test_support::discard_world(root);
  for (auto sub : {"home", "state", "run", "config", "data/applications"}) fs::create_directories(root / sub);
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("VYAGENT_STATE_DIR", (root / "state").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // The second launch must not go looking for a node.
  ::setenv("VYAGENT_NODE_BIN", (root / "missing" / "node").c_str(), 1);
  ::setenv("VYAGENT_SERVER_ENTRY", (root / "missing" / "index.js").c_str(), 1);
  fs::path opened = root / "browser-opened.txt";
  {
    std::ofstream script(root / "browser.sh");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  }
  fs::permissions(root / "browser.sh", fs::perms::owner_all);
  std::ofstream(root / "data/applications/vytest-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << (root / "browser.sh").string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  std::ofstream(root / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=vytest-browser.desktop\n"
         "x-scheme-handler/https=vytest-browser.desktop\n";

  std::mutex mu;
  Json main_report, after_report, foreign_report;
  bool foreign_requested = false;
  std::vector<std::string> stray_calls;
  bool hidden_before = false, shown_after = false, timed_out = false;
  int second_status = -1;
  shell::App* the_app = nullptr;

  // Phase 3, on the main thread: hide the main window, launch the program again, wait for it to end and
  // for the main window to come back.
  auto second_launch = [&] {
    auto* main = the_app->window("main");
    (void)main->hide();
    hidden_before = !main->is_visible().value_or(true);
    gchar* argv[] = {const_cast<gchar*>(build_paths::kVyagentBin), nullptr};
    GPid pid;
    GError* e = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &e)) {
      ADD_FAILURE() << "cannot start " << build_paths::kVyagentBin << ": " << e->message;
      the_app->exit(3);
      return;
    }
    g_child_watch_add(
        pid,
        [](GPid pid, gint status, gpointer p) {
          *static_cast<int*>(p) = status;
          g_spawn_close_pid(pid);
        },
        &second_status);
    struct Poll {
      shell::App* app;
      int* status;
      bool* shown;
      int ticks = 0;
    };
    g_timeout_add(
        100,
        [](gpointer p) -> gboolean {
          auto* poll = static_cast<Poll*>(p);
          bool visible = poll->app->window("main")->is_visible().value_or(false);
          if ((*poll->status >= 0 && visible) || ++poll->ticks > 300) {
            *poll->shown = visible;
            poll->app->exit(0);
            delete poll;
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        new Poll{the_app, &second_status, &shown_after});
  };

  // The foreign page must never load; should it, its report ends the wait at once.
  ForeignSite site([&](Json report) {
    {
      std::lock_guard lock(mu);
      foreign_requested = true;
      foreign_report = std::move(report);
    }
    the_app->post_to_main(second_launch);
  });
  std::ofstream(root / "dropped.txt") << "a file the user dropped";

  test_support::TestCatalogue pages;
  pages.add("/index.html", kIndex)
      .add("/assets/probe.js", kProbe)
      .add("/assets/frame.js", kFrame)
      .add("/bubble.html", "<!doctype html><html><body>bubble</body></html>");

  const std::string tenant = "t\"\\\n\0中e\u0301\u2028"s;  // quote, backslash, LF, NUL, CJK, marks
  const std::string admin = "a'</script><b>`${x}`";
  app::SetupServices services;
  // The node answers late, as a real one does: the main page is asked for meanwhile (the engine starts its
  // web process) and its document waits for the node's answer, from which it must still start.
  services.ensure_local_node = [&](const std::string&, std::stop_token) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    node::NodeConnection c;
    c.http = site.origin();
    c.data_dir = (root / "node").string();
    c.tenant_key = tenant;
    c.admin_key = admin;
    return c;
  };
  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    std::lock_guard lock(mu);
    if (call.name == "report_main") {
      main_report = call.args;
      respond(Json(nullptr));
      app.post_to_main([url = "file://" + (root / "dropped.txt").string()] { drop_file_on_main_window(url); });
      return;
    }
    if (call.name == "report_after") {
      after_report = call.args;
      respond(Json(nullptr));
      app.post_to_main(second_launch);
      return;
    }
    stray_calls.push_back(call.name);
    respond(err("unexpected"));
    (void)app;
  };
  // The deadline is armed, and the application taken, once setup reaches the bubble (its windows exist).
  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    the_app = &app;
    app.runtime().after(test_support::kSceneHangCap, [&app, &timed_out] {
      app.post_to_main([&app, &timed_out] {
        timed_out = true;
        app.exit(2);
      });
    });
    return real_start_position(app, prefs);
  };

  int code = app::run(*shell, pages.catalogue(), invoke, os::system_env(), services);
  ASSERT_FALSE(timed_out) << "the pages never finished";
  EXPECT_EQ(code, 0);

  std::lock_guard lock(mu);
  // The app's own top page: every global, reading back exactly what the node gave.
  EXPECT_EQ(main_report["http"], site.origin());
  EXPECT_EQ(main_report["api"], tenant);
  EXPECT_EQ(main_report["admin"], admin);
  EXPECT_EQ(main_report["mode"], "desktop");
  EXPECT_EQ(main_report["platform"], "windows");
  EXPECT_EQ(main_report["node"], "undefined");
  EXPECT_EQ(main_report["shell"], "object");
  EXPECT_EQ(main_report["handler"], "undefined");  // the bridge lives in a world of its own
  // A sandboxed preview frame: no globals, no bridge, no way into the top page, no call through it.
  EXPECT_EQ(unordered(main_report["frame"]), unordered(Json{{"admin", "undefined"},
                                        {"http", "undefined"},
                                        {"shell", "undefined"},
                                        {"handler", "undefined"},
                                        {"parentKey", "blocked"},
                                        {"callEvent", "blocked"}}));
  EXPECT_EQ(main_report["strayReply"], false);
  EXPECT_EQ(main_report["devtools"], "the developer tools are off (set VYAGENT_DEBUG=1 to turn them on)");
  EXPECT_EQ(main_report["eval"], "blocked");
  EXPECT_EQ(main_report["injected"], "undefined");
  EXPECT_EQ(main_report["violations"], Json::array({"connect-src", "script-src"})) << main_report.dump();
  // A link to a web site opened in the system browser; the window stayed on the app.
  EXPECT_EQ(main_report["afterLink"], "vyagent://localhost/index.html");
  EXPECT_EQ(read_file(opened), site.origin() + "/external\n");
  // Neither the script's jump to another origin nor the dropped file replaced the app.
  EXPECT_FALSE(foreign_requested) << foreign_report.dump();
  EXPECT_EQ(after_report["href"], "vyagent://localhost/index.html") << after_report.dump();
  EXPECT_EQ(after_report["probe"], "object");
  EXPECT_TRUE(stray_calls.empty()) << stray_calls.front();
  // The second launch ended at once with success and brought the hidden main window back.
  EXPECT_TRUE(hidden_before);
  EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
  EXPECT_TRUE(shown_after);

  std::string log = read_file(root / "state" / "logs" / "desktop.log");
  EXPECT_NE(log.find("] desktop shell start: http=" + site.origin() + " workspace=\""), std::string::npos) << log;
  EXPECT_NE(log.find("] bubble page Started: vyagent://localhost/bubble.html"), std::string::npos) << log;
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
