// Time from process start to the main page's load-finished, for the program's own shell (pages from the
// embedded catalogue over the app scheme, the page API and bridge installed) and for a bare WebKitGTK
// view opening the same built files from disk. The gap is what the shell adds. Run under a display;
// bench/startup.sh runs both modes repeatedly and prints the medians.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "config/app_context.h"
#include "shell/gtk/gtk_shell.h"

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

int run_shell() {
  auto context = vy::config::build_app_context(vy::config::embedded_catalogue());
  if (!context) return 1;
  auto shell = vy::shell::gtk::make_gtk_shell({});
  vy::shell::Builder builder;
  builder.setup = [](vy::shell::App& app) -> vy::Result<void> {
    vy::shell::WindowSettings w;
    w.label = "main";
    w.page = "index.html";
    w.title = "VeyraAI助手";
    w.size = {1360, 900};
    w.on_page_load = [&app](vy::shell::PageLoad load, const std::string&) {
      if (load != vy::shell::PageLoad::Finished) return;
      std::printf("%.1f\n", ms_since_process_start());
      app.exit(0);
    };
    auto created = app.create_window(std::move(w));
    if (!created) return vy::err(created.error());
    return {};
  };
  if (!shell->build(std::move(builder), *context)) return 1;
  return shell->run([](vy::shell::App&, vy::shell::RunEvent) {});
}

int run_plain(const char* index) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     std::printf("%.1f\n", ms_since_process_start());
                     gtk_main_quit();
                   }),
                   nullptr);
  std::string uri = std::string("file://") + index;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "plain") == 0) return run_plain(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "shell") == 0) return run_shell();
  std::fprintf(stderr, "usage: startup_probe shell | plain /abs/path/index.html\n");
  return 2;
}
