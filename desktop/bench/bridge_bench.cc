// A large answer to the page: read_local_file of a 10 MiB file through the real shell's page bridge (the
// page API, the relay's script world, the command table, the answer's way back), beside the bare engine
// handing a page a string of the same length (a message handler in the page's own world that answers the
// string as it is). The two alternate in one run, in two web views of one process, each timed inside its
// page; the counters give the medians and their ratio. Run vy_bench under xvfb-run (skipped without a
// display).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "files/offered_paths.h"
#include "shell/gtk/gtk_shell.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace {

namespace fs = std::filesystem;
using vy::shell::Json;

constexpr std::size_t kFileBytes = 10u << 20;
constexpr std::size_t kBase64Length = (kFileBytes + 2) / 3 * 4;
constexpr int kRounds = 21;  // the first of each is a warm-up and not counted

// The app page: each "vy://bench-go" event reads the file once and reports the time it took.
const char* kAppPage = R"(<!doctype html><html><head><meta charset="utf-8"><script type="module">
const s = window.__VY_SHELL__;
const { path } = await s.invoke('bench_file');
await s.invoke('scan_local_paths', { paths: [path] });
s.listen('vy://bench-go', async () => {
  const t0 = performance.now();
  const text = await s.invoke('read_local_file', { path });
  const ms = performance.now() - t0;
  await s.invoke('bench_round', { ms, length: text.length });
});
await s.invoke('bench_ready');
</script></head><body></body></html>)";

// The bare page: the same length through a message handler of its own world, nothing in between.
const char* kBarePage = R"(<!doctype html><html><head><meta charset="utf-8"><script>
async function round(length) {
  const t0 = performance.now();
  const text = await window.webkit.messageHandlers.bare.postMessage(length);
  return { ms: performance.now() - t0, length: text.length };
}
</script></head><body></body></html>)";

struct Bench {
  std::string answer;  // what the bare handler answers: a text as long as the file's Base64
  std::vector<double> bridge_ms, bare_ms;
  bool wrong_length = false;
  WebKitWebView* bare = nullptr;
  vy::shell::App* app = nullptr;
  int round = 0;

  void next() {
    if (round == kRounds) return app->exit(0);
    app->emit("vy://bench-go", nullptr);
  }
  void bridge_done(const Json& args) {
    if (args.value("length", std::size_t{0}) != kBase64Length) wrong_length = true;
    if (round > 0) bridge_ms.push_back(args.value("ms", 0.0));
    // Then the bare engine's turn, through its page's own function.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "length", "d", static_cast<double>(kBase64Length));
    const char* body = "return await round(length);";
    webkit_web_view_call_async_javascript_function(
        bare, body, -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer self) {
          auto* b = static_cast<Bench*>(self);
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
          if (v) {
            gchar* text = jsc_value_to_json(v, 0);
            Json r = Json::parse(text ? text : "null", nullptr, false);
            g_free(text);
            g_object_unref(v);
            if (!r.is_object() || r.value("length", std::size_t{0}) != kBase64Length) b->wrong_length = true;
            if (b->round > 0 && r.is_object()) b->bare_ms.push_back(r.value("ms", 0.0));
          } else {
            b->wrong_length = true;
          }
          ++b->round;
          b->next();
        },
        this);
  }
};

WebKitWebView* make_bare_view(Bench& bench) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     auto* b = static_cast<Bench*>(self);
                     GBytes* bytes = g_bytes_new_static(b->answer.data(), b->answer.size());
                     JSCValue* text = jsc_value_new_string_from_bytes(jsc_value_get_context(value), bytes);
                     g_bytes_unref(bytes);
                     webkit_script_message_reply_return_value(reply, text);
                     g_object_unref(text);
                     return TRUE;
                   }),
                   &bench);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 200, 200);
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  webkit_web_view_load_html(view, kBarePage, "http://bench.invalid/");
  return view;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_LargeAnswerThroughBridgeVsBareEngine(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run");
    return;
  }
  const fs::path dir = fs::temp_directory_path() / ("vy-bridge-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ten-mib.bin";
  {
    std::string bytes(kFileBytes, '\0');
    std::mt19937 random(7);
    for (auto& c : bytes) c = static_cast<char>(random());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  vy::test_support::TestCatalogue pages;
  pages.add("/index.html", kAppPage);
  auto context = vy::config::build_app_context(pages.catalogue());
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  Bench bench;
  bench.answer.assign(kBase64Length, 'A');
  bool timed_out = false;
  for (auto _ : state) {
    auto shell = vy::shell::gtk::make_gtk_shell({dir / "web"});
    vy::shell::Builder builder;
    builder.invoke = [&](vy::shell::App& app, const vy::shell::CommandCall& call, vy::shell::Responder respond) {
      if (call.name == "bench_file") {
        // Handed to the page as a drop hands it files: the paste bridge reads only what the program gave.
        vy::files::offered_paths().offer({file.string()}, vy::files::steady_now());
        return respond(Json{{"path", file.string()}});
      }
      if (call.name == "bench_ready") {
        respond(Json(nullptr));
        return app.post_to_main([&] { bench.next(); });
      }
      if (call.name == "bench_round") {
        Json args = call.args;
        respond(Json(nullptr));
        return app.post_to_main([&, args] { bench.bridge_done(args); });
      }
      vy::commands::handle_invoke(app, call, std::move(respond));
    };
    builder.setup = [&](vy::shell::App& app) -> vy::Result<void> {
      bench.app = &app;
      bench.bare = make_bare_view(bench);
      vy::shell::WindowSettings w;
      w.label = "main";
      w.page = "index.html";
      auto created = app.create_window(std::move(w));
      if (!created) return vy::err(created.error());
      return {};
    };
    auto run = vy::test_support::run_until_exit(*shell, std::move(builder), *context, std::chrono::seconds(300));
    if (!run.built) {
      state.SkipWithError("the shell could not be built");
      return;
    }
    timed_out = timed_out || run.timed_out;
    // The bare view's window goes with its run, so no later benchmark of this process finds it.
    if (bench.bare) gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(std::exchange(bench.bare, nullptr))));
  }
  fs::remove_all(dir);
  if (timed_out || bench.wrong_length || bench.bridge_ms.size() != kRounds - 1 || bench.bare_ms.size() != kRounds - 1) {
    state.SkipWithError("the pages did not finish their reads");
    return;
  }
  double bridge = median(bench.bridge_ms), bare = median(bench.bare_ms);
  state.counters["bridge_ms"] = bridge;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = bare > 0 ? bridge / bare : 0;
  // The fastest of each: on a busy machine the medians wander, the best rounds much less.
  state.counters["bridge_min_ms"] = *std::min_element(bench.bridge_ms.begin(), bench.bridge_ms.end());
  state.counters["bare_min_ms"] = *std::min_element(bench.bare_ms.begin(), bench.bare_ms.end());
}
// One run: it starts two web views, which takes far longer than the reads measured inside them.
BENCHMARK(BM_LargeAnswerThroughBridgeVsBareEngine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
