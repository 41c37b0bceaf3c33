#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

void run_chooser(GtkFileChooserNative* chooser, std::function<void(std::optional<std::string>)> done) {
  auto* cb = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* p = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = p;
                         g_free(p);
                       }
                     }
                     (*done)(std::move(path));
                     delete done;
                     g_object_unref(dialog);
                   }),
                   cb);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void run_folder_dialog(GtkWindow* parent, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  run_chooser(chooser, std::move(done));
}

void run_save_dialog(GtkWindow* parent, const std::string& default_name,
                     std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!default_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), default_name.c_str());
  run_chooser(chooser, std::move(done));
}

}  // namespace vy::shell::gtk
