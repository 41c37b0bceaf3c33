// The real web app with a probe script loaded after its entry script, for tests of the real program: the
// probe clicks like a user and reports through a test-only "report" command. Also the watchdog that ends
// a run whose probe never reports, so a missing element fails the test instead of hanging it.
#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "app/startup/run.h"
#include "commands/command_table.h"
#include "config/catalogue.h"
#include "node/connection.h"
#include "os/env.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/shell.h"
#include "support/scene_cap.h"
#include "support/test_catalogue.h"

namespace vy::test_support {

// JavaScript the probes share: `until(what, test, ms)` polls until `test()` answers something truthy, or
// throws naming `what` (the deadline only names a hang: a busy machine may take many seconds for a step);
// `click(el)` clicks like a user.
inline constexpr const char* kProbePrelude = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, ms = 60000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error('never: ' + what);
    await sleep(50);
  }
}
function click(el) {
  el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
}
)JS";

// JavaScript for probes that set their scene up on the local node: `s` is the shell bridge, and
// `call(method, path, body, project)` sends a request to the node with the admin key (in project `project`
// when it names one) and answers the reply's data, or throws naming the request and its status.
inline constexpr const char* kNodeCallScript = R"JS(
const s = window.__VY_SHELL__;
const node = window.__VY_HTTP__;
const auth = { Authorization: 'Bearer ' + window.__VY_ADMIN_KEY__, 'Content-Type': 'application/json' };
async function call(method, path, body, project) {
  const headers = project ? { ...auth, 'X-Project-Id': project } : auth;
  const res = await fetch(node + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  if (!res.ok) throw new Error(method + ' ' + path + ': ' + res.status);
  return (await res.json()).data;
}
)JS";

// Every file of the embedded web app, with index.html loading `probe` (as /assets/<name>.js) after it;
// `edit_index`, when given, rewrites index.html first.
inline void add_app_with_probe(TestCatalogue& pages, const std::string& name, const std::string& probe,
                               const std::function<std::string(std::string)>& edit_index = {}) {
  auto real = config::embedded_catalogue();
  auto index = real->get("/index.html");
  ASSERT_TRUE(index.has_value()) << "the web app is not embedded";
  for (const auto& file : real->entries()) {
    if (file.key == "/index.html") continue;
    auto text = real->get(file.key);
    ASSERT_TRUE(text.has_value()) << file.key;
    pages.add(std::string(file.key), *text);
  }
  const std::string tag = "<script type=\"module\" src=\"./assets/" + name + ".js\"></script>";
  std::string page(*index);
  if (edit_index) page = edit_index(std::move(page));
  auto at = page.find("</head>");
  page = at == std::string::npos ? page + tag : page.insert(at, tag);
  pages.add("/index.html", page).add("/assets/" + name + ".js", std::string(kProbePrelude) + probe);
}

// The whole virtual screen as a PNG at `file` (its folder made as needed). Call it on the main thread.
inline void snap_screen(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return;
  std::filesystem::create_directories(file.parent_path());
  gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// The probe's "snap" call ({name}): the whole screen saved as <shots>/<name>.png on the main thread, then
// answered. Answers true when the call was one.
inline bool answer_snap(shell::App& app, const shell::CommandCall& call, shell::Responder& respond,
                        const std::filesystem::path& shots) {
  if (call.name != "snap") return false;
  std::filesystem::path file = shots / (call.args.value("name", "shot") + ".png");
  app.post_to_main([file, respond = std::move(respond)]() mutable {
    snap_screen(file);
    respond(shell::Json(nullptr));
  });
  return true;
}

// Ends the program with exit code 2 after `limit`, setting `timed_out`.
inline void start_watchdog(shell::App& app, std::atomic<bool>& timed_out,
                           std::chrono::seconds limit = kSceneHangCap) {
  app.runtime().after(limit, [&app, &timed_out] {
    app.post_to_main([&app, &timed_out] {
      timed_out = true;
      app.exit(2);
    });
  });
}

// Services whose local node is there but answers nothing (its address listens nowhere): the console shows
// its frame and its own errors. The node's data folder lies under `root`.
inline app::SetupServices unanswering_node_services(const std::filesystem::path& root) {
  app::SetupServices services;
  services.ensure_local_node = [root](const std::string&, std::stop_token) {
    node::NodeConnection c;
    c.http = "http://127.0.0.1:9";
    c.data_dir = (root / "node").string();
    c.tenant_key = "tenant-key";
    c.admin_key = "admin-key";
    return c;
  };
  return services;
}

// How a probe run of the real program ended: its exit code, whether the watchdog ended it, and what the
// probe reported.
struct ProbeOutcome {
  int code = -1;
  bool timed_out = false;
  shell::Json report;
};

// A test's own command beside "report": answers true when it took (and will answer) the call.
using ProbeCommand = std::function<bool(shell::App&, const shell::CommandCall&, shell::Responder&)>;

// Runs the real program's start-up on `pages` with `services` until the probe calls "report" with what it
// found, or the watchdog ends it after `limit`. Every other command goes to `extra`, then to the real
// command table.
inline ProbeOutcome run_with_probe(const std::filesystem::path& web_dir, const TestCatalogue& pages,
                                   app::SetupServices services, std::chrono::seconds limit = kSceneHangCap,
                                   ProbeCommand extra = {}) {
  std::mutex mu;
  ProbeOutcome out;
  std::atomic<bool> timed_out = false;
  auto real_start_position = services.bubble_start_position;
  services.bubble_start_position = [&, real_start_position](shell::App& app, const app::DesktopPrefs& prefs) {
    start_watchdog(app, timed_out, limit);
    return real_start_position(app, prefs);
  };
  auto invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "report") {
      {
        std::lock_guard lock(mu);
        out.report = call.args;
      }
      respond(shell::Json(nullptr));
      app.post_to_main([&app] { app.exit(0); });
    } else if (!extra || !extra(app, call, respond)) {
      commands::handle_invoke(app, call, std::move(respond));
    }
  };
  auto shell = shell::gtk::make_gtk_shell({web_dir});
  out.code = app::run(*shell, pages.catalogue(), invoke, os::system_env(), services);
  out.timed_out = timed_out;
  std::lock_guard lock(mu);
  return out;
}

}  // namespace vy::test_support
