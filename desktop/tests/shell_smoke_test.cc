// Starts the real GTK shell on a virtual display with a small catalogue and checks, from inside the page,
// what a page of the app sees: the init script's globals, module scripts over the app's scheme, a
// command's answer and rejection, the permission check of built-in commands, and an event from native code.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.h"

namespace vy {
namespace {

// Page objects keep the order their script gave the keys; compare them as sets of keys.
inline nlohmann::json unordered(const nlohmann::ordered_json& v) { return nlohmann::json::parse(v.dump()); }

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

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
s.listen('vy://ping', (payload) => { out.event = payload; s.invoke('report', out); });
await s.invoke('ready');
)JS";

struct Storage {
  std::vector<std::string> keys;
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<std::size_t> sizes;
  std::vector<config::WebFile> files;
  void add(std::string key, const std::string& text) {
    keys.push_back(std::move(key));
    data.push_back(brotli(text));
    sizes.push_back(text.size());
  }
  std::shared_ptr<const config::Catalogue> catalogue() {
    for (size_t i = 0; i < keys.size(); ++i) files.push_back({keys[i], data[i], sizes[i]});
    return std::make_shared<config::Catalogue>(files);
  }
};

TEST(ShellSmoke, PageReachesNativeCodeAndBack) {
  Storage storage;
  storage.add("/index.html", kIndex);
  storage.add("/assets/probe.js", kProbe);
  auto context = config::build_app_context(storage.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();

  shell::Json report;
  bool timed_out = false;
  auto shell = shell::gtk::make_gtk_shell({::testing::TempDir() + "/vy-smoke-web"});
  shell::Builder builder;
  builder.invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "echo") return respond(call.args);
    if (call.name == "fail") return respond(err("读取失败：boom"));
    if (call.name == "ready") {
      respond(shell::Json(nullptr));
      app.emit("vy://ping", shell::Json{{"n", 1}});
      return;
    }
    if (call.name == "report") {
      report = call.args;
      respond(shell::Json(nullptr));
      app.exit(0);
      return;
    }
    respond(err("unexpected " + call.name));
  };
  builder.setup = [&](shell::App& app) -> Result<void> {
    shell::WindowSettings w;
    w.label = "main";
    w.page = "index.html";
    w.title = "smoke";
    w.on_page_load = [](shell::PageLoad l, const std::string& url) {
      std::fprintf(stderr, "page %s: %s\n", l == shell::PageLoad::Started ? "started" : "finished", url.c_str());
    };
    w.init_script = R"(window.__VY_HTTP__="http://127.0.0.1:1";window.__VY_ADMIN_KEY__="a\"b";window.__VY_MODE__="desktop";)";
    auto created = app.create_window(std::move(w));
    if (!created) return err(created.error());
    app.runtime().after(std::chrono::seconds(60), [&app, &timed_out] {
      timed_out = true;
      app.exit(2);
    });
    return {};
  };
  ASSERT_TRUE(shell->build(std::move(builder), *context).ok());
  int code = shell->run([](shell::App&, shell::RunEvent) {});
  ASSERT_FALSE(timed_out) << "the page never reported";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(report["mode"], "desktop");
  EXPECT_EQ(report["http"], "http://127.0.0.1:1");
  EXPECT_EQ(report["key"], "a\"b");
  EXPECT_EQ(report["version"], "0.3.25");
  EXPECT_EQ(unordered(report["echo"]), unordered(shell::Json{{"x", 1}, {"text", "中文"}}));
  EXPECT_EQ(report["failure"], "读取失败：boom");  // the bare text, not an Error object
  EXPECT_EQ(report["acl"], "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(report["visible"], true);
  EXPECT_EQ(unordered(report["event"]), unordered(shell::Json{{"n", 1}}));
}

}  // namespace
}  // namespace vy
