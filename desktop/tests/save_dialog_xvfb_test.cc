// The real save dialog on a virtual display, fed the names the pages suggest (the node names archives,
// viewed files, exports). The dialog reads a path in its name field, so a name such as "../x" or "/abs/x"
// would let one Enter save outside the folder the dialog shows. For each form the test reads what the
// dialog offers, shows a folder of its own and presses Enter (the dialog's default action): the file must
// land in that folder under the offered name.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "files/dialogs.h"
#include "shell/gtk/gtk_shell.h"
#include "support/private_world.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

struct Form {
  std::string suggested;
  std::string offered;
};

const std::vector<Form> kForms = {
    {"报告.pdf", "报告.pdf"},
    {"../x.txt", "x.txt"},
    {"../../../etc/passwd", "passwd"},
    {"/abs/dir/y.txt", "y.txt"},
    {"~/z.txt", "z.txt"},
    {"~", "download"},
    {"sub\\..\\..\\w.zip", "w.zip"},
    {"C:\\Users\\u\\v.csv", "v.csv"},
    {"dir/", "download"},
    {"..", "download"},
};

GtkFileChooser* open_save_dialog() {
  GtkFileChooser* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !found; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER(l->data);
  g_list_free(all);
  return found;
}

std::string take_string(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

TEST(SaveDialogXvfb, EnterSavesInTheFolderShownWhateverNameThePageSuggests) {
  fs::path root = test_support::private_world("vy-save-dialog-xvfb");
  test_support::TestCatalogue pages;
  pages.add("/index.html", "<!doctype html><p>save</p>");
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok());

  struct Seen {
    std::string offered;  // what the name field held when the dialog opened
    std::string saved;    // the path the command answered, or its error
  };
  std::mutex mu;
  std::vector<Seen> seen(kForms.size());
  std::atomic<int> current{-1};

  shell::Builder builder;
  builder.plugin({shell::PluginKind::Dialog, {}});
  builder.setup = [&](shell::App& app) -> Result<void> {
    // The pages' command body, one form after the other, on a worker as the command table runs it.
    app.runtime().spawn_blocking([&] {
      for (std::size_t i = 0; i < kForms.size(); ++i) {
        fs::create_directories(root / ("case-" + std::to_string(i)));
        current = static_cast<int>(i);
        auto saved = files::save_download_file(app, kForms[i].suggested, "QQ");
        std::lock_guard lock(mu);
        seen[i].saved = !saved ? "error: " + saved.error() : !*saved ? "cancelled" : **saved;
      }
      app.post_to_main([&app] { app.exit(0); });
    });
    // The user: reads the dialog, shows the case's folder, waits until the dialog shows it, presses Enter.
    struct User {
      std::mutex* mu;
      std::vector<Seen>* seen;
      std::atomic<int>* current;
      fs::path root;
      int handled = -1;
      bool folder_set = false;
      int ticks_since_enter = 0;
    };
    g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
          auto* user = static_cast<User*>(p);
          GtkFileChooser* dialog = open_save_dialog();
          int i = *user->current;
          if (!dialog || i < 0) return G_SOURCE_CONTINUE;
          if (i == user->handled) {
            // Enter did not save (it went into a folder the name named, say): the dialog is dismissed, and
            // the case reads as cancelled.
            if (++user->ticks_since_enter == 40) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return G_SOURCE_CONTINUE;
          }
          fs::path folder = user->root / ("case-" + std::to_string(i));
          if (!user->folder_set) {
            std::lock_guard lock(*user->mu);
            (*user->seen)[i].offered = take_string(gtk_file_chooser_get_current_name(dialog));
            gtk_file_chooser_set_current_folder(dialog, folder.c_str());
            user->folder_set = true;
            return G_SOURCE_CONTINUE;
          }
          if (take_string(gtk_file_chooser_get_current_folder(dialog)) != folder.string()) return G_SOURCE_CONTINUE;
          user->handled = i;
          user->folder_set = false;
          user->ticks_since_enter = 0;
          gtk_window_activate_default(GTK_WINDOW(dialog));  // Enter
          return G_SOURCE_CONTINUE;
        },
        new User{&mu, &seen, &current, root});
    return {};
  };

  auto shell = shell::gtk::make_gtk_shell({root / "web"});
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context, test_support::kSceneHangCap);
  ASSERT_TRUE(run.built.ok()) << run.built.error();
  EXPECT_FALSE(run.timed_out) << "a dialog was never answered";
  std::lock_guard lock(mu);
  for (std::size_t i = 0; i < kForms.size(); ++i) {
    SCOPED_TRACE(kForms[i].suggested);
    fs::path folder = root / ("case-" + std::to_string(i));
    EXPECT_EQ(seen[i].offered, kForms[i].offered);
    EXPECT_EQ(seen[i].saved, (folder / kForms[i].offered).string());
    EXPECT_TRUE(fs::is_regular_file(folder / kForms[i].offered));
  }
  // Nothing landed beside the case folders (where "../x.txt" would have gone).
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
  test_support::discard_world(root);
}

}  // namespace
}  // namespace vy
