// A page's call to native code and its answer, as the app makes it (the page API, the relay's script world,
// the command table, the answer's way back), against the bare engine answering the same call: a message
// handler of the page's own world, in the same web view, that reads the command's name and answers the
// version. The page alternates the two call by call (which goes first alternates too), so a busy machine
// slows both alike; each round of kPairs pairs gives one ratio of their summed times. Prints the paired
// ratio's min/median/max (the goal: 1.2×). Run vy_bench under xvfb-run (skipped without a display).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace {

using vy::shell::Json;

constexpr int kPairs = 200;
constexpr int kRounds = 21;  // the first is a warm-up and not counted
constexpr double kGoal = 1.2;

const std::string kPage = R"(<!doctype html><html><head><meta charset="utf-8"><script type="module">
const s = window.__VY_SHELL__;
const bare = window.webkit.messageHandlers.bare;
const rounds = [];
for (let round = 0; round < )" + std::to_string(kRounds) + R"(; ++round) {
  let app = 0, reference = 0, appVersion = '', bareVersion = '';
  for (let i = 0; i < )" + std::to_string(kPairs) + R"(; ++i) {
    const appFirst = (i + round) % 2 === 0;
    for (const side of appFirst ? ['app', 'bare'] : ['bare', 'app']) {
      const t0 = performance.now();
      if (side === 'app') {
        appVersion = await s.invoke('app_version');
        app += performance.now() - t0;
      } else {
        bareVersion = await bare.postMessage({ cmd: 'app_version', args: {} });
        reference += performance.now() - t0;
      }
    }
  }
  rounds.push({ app, bare: reference, appVersion, bareVersion });
}
await s.invoke('bench_done', { rounds });
</script></head><body></body></html>)";

// Answers what the command table answers for "app_version", after reading the call's name.
gboolean answer_bare(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer version) {
  JSCValue* cmd = jsc_value_object_get_property(value, "cmd");
  gchar* name = jsc_value_to_string(cmd);
  if (name && std::string_view(name) == "app_version") {
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), static_cast<const std::string*>(version)->c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
  }
  g_free(name);
  g_object_unref(cmd);
  return TRUE;
}

std::vector<GtkWidget*> toplevels() {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(all);
  return out;
}

// The bare handler joins the page world of the window this run's setup made, before its page loads. Windows
// listed in `before` are passed over: an earlier benchmark of this process may have left its own views.
bool add_bare_handler(const std::string& version, const std::vector<GtkWidget*>& before) {
  for (GtkWidget* window : toplevels()) {
    if (std::find(before.begin(), before.end(), window) != before.end()) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    if (!child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(child));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr)) continue;
    g_signal_connect(ucm, "script-message-with-reply-received::bare", G_CALLBACK(answer_bare),
                     const_cast<std::string*>(&version));
    return true;
  }
  return false;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_RoundTripVsBareHandler(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  vy::test_support::TestCatalogue pages;
  pages.add("/index.html", kPage);
  auto context = vy::config::build_app_context(pages.catalogue());
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  const std::string version = (*context)->package.version;
  Json rounds;
  bool timed_out = false, handler_added = false;
  const auto web_dir = std::filesystem::temp_directory_path() / ("vy-round-trip-bench-" + std::to_string(::getpid()));
  for (auto _ : state) {
    auto shell = vy::shell::gtk::make_gtk_shell({web_dir});
    vy::shell::Builder builder;
    builder.invoke = [&](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder respond) {
      if (call.name == "bench_done") {
        rounds = call.args.value("rounds", Json::array());
        respond(Json(nullptr));
        return app.exit(0);
      }
      vy::commands::handle_invoke(app, call, std::move(respond));
    };
    builder.setup = [&](vy::shell::App& app) -> vy::Result<void> {
      vy::shell::WindowSettings w;
      w.label = "main";
      w.page = "index.html";
      const auto before = toplevels();
      auto created = app.create_window(std::move(w));
      if (!created) return vy::err(created.error());
      handler_added = add_bare_handler(version, before);
      return {};
    };
    auto run = vy::test_support::run_until_exit(*shell, std::move(builder), *context, std::chrono::seconds(300));
    if (!run.built) {
      state.SkipWithError("the shell could not be built");
      return;
    }
    timed_out = timed_out || run.timed_out;
  }
  std::filesystem::remove_all(web_dir);
  if (!handler_added || timed_out || !rounds.is_array() || rounds.size() != kRounds) {
    state.SkipWithError("the page did not finish its calls");
    return;
  }
  std::vector<double> ratios, app_us, bare_us;
  for (std::size_t i = 1; i < rounds.size(); ++i) {
    const Json& r = rounds[i];
    if (r.value("appVersion", std::string()) != version || r.value("bareVersion", std::string()) != version) {
      state.SkipWithError("a call was answered wrongly");
      return;
    }
    const double app = r.value("app", 0.0), bare = r.value("bare", 0.0);
    ratios.push_back(app / std::max(bare, 1e-6));
    app_us.push_back(app * 1000 / kPairs);
    bare_us.push_back(bare * 1000 / kPairs);
  }
  const double med = median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_median"] = med;
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["app_us"] = median(app_us);
  state.counters["bare_us"] = median(bare_us);
  std::fprintf(stderr,
               "[paired] page to native and back: app's bridge / bare message handler = min %.2f× median %.2f× max "
               "%.2f× over %zu alternations of %d calls each (%.0f µs vs %.0f µs a call)  (goal ≤ %.1f×: %s)\n",
               state.counters["ratio_min"].value, med, state.counters["ratio_max"].value, ratios.size(), kPairs,
               median(app_us), median(bare_us), kGoal, med <= kGoal ? "met" : "NOT met");
}
// One run: it starts a web view, which takes far longer than the calls measured inside it.
BENCHMARK(BM_RoundTripVsBareHandler)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
