// The command table behind the real GTK shell on a virtual display: a page calls synchronous commands
// (with an answer, an argument error, an unknown name and arguments that cannot be sent), asynchronous
// ones (the files on the real clipboard, a paste scan of that folder and the read of a file it accepted;
// a scan and a read of paths the page names itself, which give nothing), and receives the event that
// opening the main window from the bubble sends.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/states.h"
#include "commands/command_table.h"
#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using test_support::unordered;

const char* kIndex = R"HTML(<!doctype html><html><head><meta charset="utf-8">
<script type="module" src="./assets/probe.js"></script></head><body>commands</body></html>)HTML";

// The clipboard holds the folder the test copied, as a file manager puts it there.
const char* kProbe = R"JS(
const s = window.__VY_SHELL__;
const out = {};
const rejection = async (p) => { try { await p; return null; } catch (e) { return e; } };
out.version = await s.invoke('app_version');
out.keepAwake = await s.invoke('get_keep_awake');
out.argError = await rejection(s.invoke('set_autostart', { enabled: 'yes' }));
out.notFound = await rejection(s.invoke('Get_keep_awake'));
// Arguments the relay's script world cannot receive fail the call with the reason cloning gives.
out.uncloneable = await rejection(s.invoke('get_keep_awake', { run: () => 1 }));
try { structuredClone(() => 1); } catch (e) { out.cloneError = e.message; }
out.copied = await s.invoke('clipboard_paths');
out.scan = await s.invoke('scan_local_paths', { paths: out.copied, ignored: 1 });
out.content = await s.invoke('read_local_file', { path: out.scan.files[0].abs });
out.named = await s.invoke('scan_local_paths', { paths: ['/etc', '/etc/hostname'] });
out.notListed = await rejection(s.invoke('read_local_file', { path: '/etc/hostname' }));
s.listen('vy://open-target', (target) => { out.event = target; s.invoke('report', out); });
out.opened = await s.invoke('bubble_open_main', { target: { kind: 'session', nodeId: null, sessionId: 's1' } });
)JS";

// Puts `folder` on the clipboard as a file manager's copy does (a URI list). Main thread.
void copy_to_clipboard(const fs::path& folder) {
  static std::string uri;
  gchar* text = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  uri = text;
  g_free(text);
  static const GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &target, 1,
      +[](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
        gchar* uris[] = {uri.data(), nullptr};
        gtk_selection_data_set_uris(data, uris);
      },
      nullptr, nullptr);
}

TEST(CommandsXvfb, APageCallsSyncAndAsyncCommandsAndHearsAnEvent) {
  fs::path dir = fs::path(::testing::TempDir()) / ("vy-commands-xvfb-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "paste" / "empty");
  std::ofstream(dir / "paste" / "note.txt") << "粘贴";
  ::setenv("VYAGENT_STATE_DIR", (dir / "state").c_str(), 1);
  ::setenv("HOME", (dir / "home").c_str(), 1);

  test_support::TestCatalogue pages;
  pages.add("/index.html", kIndex).add("/assets/probe.js", kProbe);
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();

  Json report;
  auto shell = shell::gtk::make_gtk_shell({(dir / "web").string()});
  shell::Builder builder;
  builder.invoke = [&](shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
    if (call.name == "report") {
      report = call.args;
      respond(Json(nullptr));
      app.exit(0);
      return;
    }
    commands::handle_invoke(app, call, std::move(respond));
  };
  builder.setup = [&](shell::App& app) -> Result<void> {
    app.states().manage(std::make_shared<app::KeepAwakeState>());
    app.states().manage(std::make_shared<app::PendingUpdateState>());
    app.states().manage(std::make_shared<app::NodeProcessState>());
    shell::WindowSettings w;
    w.label = "main";
    w.page = "index.html";
    w.title = "commands";
    copy_to_clipboard(dir / "paste");
    auto created = app.create_window(std::move(w));
    if (!created) return err(created.error());
    return {};
  };
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context);
  ASSERT_TRUE(run.built.ok());
  ASSERT_FALSE(run.timed_out) << "the page never reported";
  EXPECT_EQ(run.code, 0);

  EXPECT_EQ(report["version"], "0.3.25");
  EXPECT_EQ(report["keepAwake"], false);
  EXPECT_EQ(report["argError"],
            "invalid args `enabled` for command `set_autostart`: invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(report["notFound"], "Command Get_keep_awake not found");
  ASSERT_TRUE(report["cloneError"].is_string()) << report.dump();
  EXPECT_FALSE(report["cloneError"].get<std::string>().empty());
  EXPECT_EQ(report["uncloneable"], report["cloneError"]);
  auto paste = (dir / "paste").string();
  EXPECT_EQ(report["copied"], Json::array({paste}));
  EXPECT_EQ(unordered(report["scan"]), unordered(Json{{"files", {{{"path", "paste/note.txt"}, {"abs", paste + "/note.txt"}, {"size", 6}}}},
                                  {"dirs", {"paste/empty"}},
                                  {"skipped", 0}}));
  EXPECT_EQ(report["content"], "57KY6LS0");  // 粘贴
  EXPECT_EQ(unordered(report["named"]),
            unordered(Json{{"files", Json::array()}, {"dirs", Json::array()}, {"skipped", 0}}));
  EXPECT_EQ(report["notListed"], "该文件不在本次粘贴的清单里");
  EXPECT_EQ(report["opened"], nullptr);
  EXPECT_EQ(unordered(report["event"]), unordered(Json{{"kind", "session"}, {"nodeId", nullptr}, {"sessionId", "s1"}}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vy
