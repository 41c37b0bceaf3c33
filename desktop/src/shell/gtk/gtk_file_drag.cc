// Files dragged in from another program. The web engine gives a page the types of such a drag but never its
// files: it withholds every dropped file from pages on this platform, so the page could neither show that
// files are coming nor take them. The shell reads the drag's local paths itself when the engine fetches the
// drag's data, and tells the page of the window under the drag ("vy://file-drag"); the page takes the
// files through the paste bridge. When the drag leaves the window without a drop, the shell tells the page
// that no files are coming (an empty list): the page's own drag events cannot say so, the engine gives every
// one of them an empty related target.
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

// Drags of other programs over our views whose files a page has been told of (with their paths), and those
// dropped since.
std::map<GdkDragContext*, std::vector<std::string>> told;
std::set<GdkDragContext*> dropped;

GtkWindowImpl* app_window(GtkWidget* widget) {
  if (!WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  return static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(widget), kWindowKey));
}

struct Leave {
  GtkWidget* view;
  GdkDragContext* context;
};

// GTK says a drag left the view also just before it is dropped there: a moment later, once a drop would have
// been seen, the page learns that the drag is gone.
gboolean after_leave(gpointer p) {
  auto* leave = static_cast<Leave*>(p);
  bool was_dropped = dropped.erase(leave->context) > 0;
  told.erase(leave->context);
  if (!was_dropped)
    if (GtkWindowImpl* window = app_window(leave->view)) window->tell_page("vy://file-drag", Json{{"files", Json::array()}});
  g_object_unref(leave->view);
  g_object_unref(leave->context);
  delete leave;
  return G_SOURCE_REMOVE;
}

gboolean on_drag_leave(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 2) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&values[1]));
  if (!context || !told.contains(context) || !app_window(widget)) return TRUE;
  g_idle_add(after_leave, new Leave{GTK_WIDGET(g_object_ref(widget)), GDK_DRAG_CONTEXT(g_object_ref(context))});
  return TRUE;
}

// The drag protocol has the target answer every position the source sends, and the source sends the next one
// only once answered. The web engine answers only when the page's verdict changes (drop allowed or not, copy
// or move), so over a page that keeps one verdict the source soon stops sending positions: the page no longer
// follows the pointer, and a drop lands where the drag was seen last. The shell answers each position with
// the verdict in force, before the engine sees it; the engine still answers a change itself.
gboolean on_drag_motion(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 5) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&values[1]));
  if (context && app_window(widget))
    gdk_drag_status(context, gdk_drag_context_get_selected_action(context), g_value_get_uint(&values[4]));
  return TRUE;
}

// Only a drop hands the files over: a drag that merely passed over the window gives the page none of them.
gboolean on_drag_drop(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 2) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&values[1]));
  auto it = context ? told.find(context) : told.end();
  if (it == told.end()) return TRUE;
  dropped.insert(context);
  if (GtkWindowImpl* window = app_window(widget)) window->app().files_dropped(it->second);
  return TRUE;
}

// Runs at the start of every "drag-data-received" emission of the process, before any handler: the
// page hears of the files before the engine sends it the drag's first event.
gboolean on_drag_data(GSignalInvocationHint*, guint n, const GValue* values, gpointer) {
  if (n < 5) return TRUE;
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  auto* context = static_cast<GdkDragContext*>(g_value_get_object(&values[1]));
  auto* data = static_cast<GtkSelectionData*>(g_value_get_boxed(&values[4]));
  GtkWindowImpl* window = app_window(widget);
  // A drag that a page of this program started carries no files of the user's.
  if (!window || !context || !data || gtk_drag_get_source_widget(context)) return TRUE;
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return TRUE;

  Json files = Json::array();
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (!path) continue;  // not a local file
    struct stat st{};
    if (stat(path, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      files.push_back(Json{{"path", path}, {"size", static_cast<std::uint64_t>(st.st_size)}, {"folder", S_ISDIR(st.st_mode)}});
      paths.emplace_back(path);
    }
    g_free(path);
  }
  g_strfreev(uris);
  if (files.empty()) return TRUE;
  told[context] = std::move(paths);
  window->tell_page("vy://file-drag", Json{{"files", files}});
  return TRUE;
}

}  // namespace

void watch_file_drags() {
  [[maybe_unused]] static const bool hooked = [] {
    auto hook = [](const char* signal, GSignalEmissionHook fn) {
      g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, fn, nullptr, nullptr);
    };
    hook("drag-data-received", on_drag_data);
    hook("drag-leave", on_drag_leave);
    hook("drag-motion", on_drag_motion);
    hook("drag-drop", on_drag_drop);
    return true;
  }();
}

}  // namespace vy::shell::gtk
