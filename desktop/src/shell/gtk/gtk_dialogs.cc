/*
 * Shows GTK's native folder and save choosers without blocking and gives each caller its answer
 * through a callback. A chooser and its callback enter a shared map before it is shown and leave
 * it in finish, reached from the user's response or from the closing of all dialogs at quit.
 * Whichever comes first answers; a later one finds no entry and does nothing.
 */
#include <map>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

// The dialogs open now, with the callback each still owes an answer to. Main thread only.
std::map<GtkFileChooserNative*, Done>& open_dialogs() {
  static std::map<GtkFileChooserNative*, Done> dialogs;
  return dialogs;
}

// Answers the dialog's caller once and lets the dialog go.
void finish(GtkFileChooserNative* chooser, std::optional<std::string> path) {
  auto it = open_dialogs().find(chooser);
  if (it == open_dialogs().end()) return;
  // The entry is gone before the callback runs, so a callback that opens or closes dialogs never
  // meets this one again.
  Done done = std::move(it->second);
  open_dialogs().erase(it);
  // Matches the response handler by the null data it was connected with.
  g_signal_handlers_disconnect_by_data(chooser, nullptr);
  done(std::move(path));
  g_object_unref(chooser);
}

// Takes over the reference from the chooser's creation, which finish releases.
void run_chooser(GtkFileChooserNative* chooser, Done done) {
  open_dialogs().emplace(chooser, std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
                     // Stays empty on a cancel, and also when the accepted choice has no local
                     // path.
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* p = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                         path = p;
                         g_free(p);
                       }
                     }
                     finish(GTK_FILE_CHOOSER_NATIVE(dialog), std::move(path));
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void run_folder_dialog(GtkWindow* parent, Done done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  run_chooser(chooser, std::move(done));
}

void run_save_dialog(GtkWindow* parent, const std::string& default_name, Done done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!default_name.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), default_name.c_str());
  run_chooser(chooser, std::move(done));
}

void close_file_dialogs() {
  // Collected first, because finish erases from the map being walked.
  std::vector<GtkFileChooserNative*> open;
  for (auto& [chooser, done] : open_dialogs()) open.push_back(chooser);
  for (auto* chooser : open) {
    // finish drops the creation reference, so this one keeps the chooser alive until it is
    // destroyed.
    g_object_ref(chooser);
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser));
    finish(chooser, std::nullopt);  // a hide sends no response of its own
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  }
}

}  // namespace vy::shell::gtk
