// The reference of the start-up benchmark: a bare WebKitGTK view, nothing but a window and the engine,
// loading the built web app from `url` (the same files the program serves, from the benchmark's loopback
// server). Prints the milliseconds from its process start to the page's load-finished (and in "composer" mode
// to the chat composer's first showing), then quits. With "inspectable" the view has the developer extras on,
// as the program has them when it is read through the engine's remote inspector. Run under a display;
// startup_paired.mjs runs it against the real program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>


namespace {

// Milliseconds since the kernel started this process.
double ms_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(stat)), {});
  auto after_comm = s.rfind(')');
  unsigned long long start_ticks = 0;
  const char* p = s.c_str() + after_comm + 2;
  for (int field = 3; field < 22; ++field) p = std::strchr(p, ' ') + 1;  // field 22: starttime
  start_ticks = std::strtoull(p, nullptr, 10);
  timespec up{};
  clock_gettime(CLOCK_BOOTTIME, &up);
  double now_ms = up.tv_sec * 1000.0 + up.tv_nsec / 1e6;
  return now_ms - start_ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// Answers the epoch milliseconds at which the page first showed the chat composer, 0 while it has not: the
// same watch the benchmark puts into the program's page and Chromium's.
const char* kComposerWatch =
    "(() => { if (!window.__vyComposerWatch) { window.__vyComposerWatch = 1; const f = () => {"
    " if (document.querySelector('.cq-rich-input')) window.__vyComposerAt = performance.timeOrigin + performance.now();"
    " else requestAnimationFrame(f); }; f(); } return window.__vyComposerAt || 0; })()";

double epoch_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct Watch {
  WebKitWebView* view = nullptr;
  double loaded_ms = 0;
  double started_epoch_ms = 0;
};

void poll_composer(Watch* watch) {
  webkit_web_view_evaluate_javascript(
      watch->view, kComposerWatch, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        double at = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
        if (value) g_object_unref(value);
        if (at > 0) {
          std::printf("%.1f %.1f\n", watch->loaded_ms, at - watch->started_epoch_ms);
          std::fflush(stdout);
          gtk_main_quit();
          return;
        }
        g_timeout_add(20, +[](gpointer d) {
          poll_composer(static_cast<Watch*>(d));
          return G_SOURCE_REMOVE;
        }, watch);
      },
      watch);
}

// Prints the milliseconds from the process start to the page's load-finished and, with `composer`, to the
// chat composer's first showing.
int run_plain(const char* url, bool composer, bool inspectable) {
  gtk_init(nullptr, nullptr);
  static Watch watch;
  watch.started_epoch_ms = epoch_ms() - ms_since_process_start();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  watch.view = view;
  if (inspectable) webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer composer) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     watch.loaded_ms = ms_since_process_start();
                     if (composer) return poll_composer(&watch);
                     std::printf("%.1f\n", watch.loaded_ms);
                     std::fflush(stdout);
                     gtk_main_quit();
                   }),
                   composer ? GINT_TO_POINTER(1) : nullptr);
  webkit_web_view_load_uri(view, url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool inspectable = argc >= 4 && std::strcmp(argv[3], "inspectable") == 0;
  if (argc >= 3 && std::strcmp(argv[1], "plain") == 0) return run_plain(argv[2], false, inspectable);
  if (argc >= 3 && std::strcmp(argv[1], "composer") == 0) return run_plain(argv[2], true, inspectable);
  std::fprintf(stderr, "usage: startup_probe plain|composer http://127.0.0.1:<port>/index.html [inspectable]\n");
  return 2;
}
