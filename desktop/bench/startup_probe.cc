// The reference of the start-up benchmark: a bare WebKitGTK view, nothing but a window and the engine,
// loading the built web app from `url` (the same files the program serves, from the benchmark's loopback
// server). Prints the milliseconds from its process start to the page's load-finished, then quits. Run under
// a display; startup_paired.mjs runs it against the real program.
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

int run_plain(const char* url) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                     if (e != WEBKIT_LOAD_FINISHED) return;
                     std::printf("%.1f\n", ms_since_process_start());
                     std::fflush(stdout);
                     gtk_main_quit();
                   }),
                   nullptr);
  webkit_web_view_load_uri(view, url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "plain") == 0) return run_plain(argv[2]);
  std::fprintf(stderr, "usage: startup_probe plain http://127.0.0.1:<port>/index.html\n");
  return 2;
}
