#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

// Files copied in a file manager arrive as a URI list; only local files count.
void read_clipboard_files(std::function<void(std::vector<std::string>)> done) {
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  auto* boxed = new std::function<void(std::vector<std::string>)>(std::move(done));
  gtk_clipboard_request_uris(
      cb,
      +[](GtkClipboard*, gchar** uris, gpointer data) {
        auto* done = static_cast<std::function<void(std::vector<std::string>)>*>(data);
        std::vector<std::string> paths;
        for (gchar** u = uris; u && *u; ++u) {
          if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
          }
        }
        (*done)(std::move(paths));
        delete done;
      },
      boxed);
}

}  // namespace vy::shell::gtk
