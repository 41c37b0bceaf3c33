// A second X client for tests: a small window at a given place that offers the files named on its command
// line as a drag (text/uri-list), as a file manager does. It writes "ready" on its standard output once its
// window is on screen, and "dropped <action>" when a drag of it ends (0: refused).
//   vy_test_drag_source X Y PATH...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<gchar*> uris;

void on_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set_uris(data, uris.data());
}

void on_end(GtkWidget*, GdkDragContext* context, gpointer) {
  std::printf("dropped %d\n", static_cast<int>(gdk_drag_context_get_selected_action(context)));
  std::fflush(stdout);
}

// A refused drop would play the icon's way back to where the drag began, over the place of the next press:
// taken as handled, it does not.
gboolean on_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) { return TRUE; }

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s X Y PATH...\n", argv[0]);
    return 2;
  }
  for (int i = 3; i < argc; ++i) uris.push_back(g_filename_to_uri(argv[i], nullptr, nullptr));
  uris.push_back(nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 60);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_get), nullptr);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_end), nullptr);
  g_signal_connect(area, "drag-failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
