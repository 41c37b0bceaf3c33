// The running app on GTK: its windows, its life from setup to exit, and the platform services it hands out.
// The app itself lives in gtk_app.cc; the calls its pages make and the events it sends them, in
// gtk_relay.cc.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/warm_files.h"
#include "shell/gtk/gtk_window.h"
#include "shell/preview_store.h"
#include "shell/shell.h"

namespace vy::shell::gtk {

class GtkAppImpl final : public App {
 public:
  GtkAppImpl(std::shared_ptr<const config::AppContext> context, Builder builder, WebKitWebContext* web_context,
             PreviewStore& previews, config::WarmFiles& warm);

  // The app (gtk_app.cc).
  const config::AppContext& context() const override { return *context_; }
  Runtime& runtime() override { return *runtime_; }
  Result<Window*> create_window(WindowSettings settings) override;
  Window* window(const std::string& label) override;
  void post_to_main(std::function<void()> fn) override;
  void exit(int code) override;
  std::optional<std::string> resource_dir() override { return executable_dir(); }
  static std::optional<std::string> executable_dir();
  void restart() override;
  Result<Tray*> create_tray(TraySettings settings) override;
  Tray* tray() override { return tray_.get(); }
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_at(Point p) override;
  std::optional<Point> cursor_position() override;
  Autostart& autostart() override { return *autostart_; }
  Result<bool> notify(const std::string& title, const std::string& body) override;
  // A dialog asked for while the program quits is not opened: it answers nothing at once.
  void pick_folder(std::function<void(std::optional<std::string>)> done) override;
  void save_file(const std::string& name, std::function<void(std::optional<std::string>)> done) override;
  void clipboard_files(std::function<void(std::vector<std::string>)> done) override;
  int run(RunEventHandler on_run_event);
  // The user dropped files from another program on one of the windows (gtk_file_drag.cc).
  void files_dropped(const std::vector<std::string>& paths) {
    if (builder_.files_dropped) builder_.files_dropped(paths);
  }

  // Pages and the app (gtk_relay.cc): a call a page made, and events sent to the pages.
  void handle_call(const CommandCall& call, Responder respond);
  void emit(const std::string& event, const Json& payload) override { emit_where("", event, payload); }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    emit_where(label, event, payload);
  }

 private:
  void run_on_main(std::function<void()> fn);
  GtkWindow* main_gtk_window();
  Result<Json> store_preview(const CommandCall& call);
  void emit_where(const std::string& label, const std::string& event, const Json& payload);

  std::shared_ptr<const config::AppContext> context_;
  Builder builder_;
  WebKitWebContext* web_context_;
  PreviewStore& previews_;
  config::WarmFiles& warm_;
  std::unique_ptr<Runtime> runtime_;
  std::map<std::string, std::unique_ptr<GtkWindowImpl>> windows_;
  WebKitWebView* first_view_ = nullptr;  // owned by its window, which lives as long as the app
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Autostart> autostart_;
  RunEventHandler on_run_event_;
  int exit_code_ = 0;
  bool exiting_ = false;
};

}  // namespace vy::shell::gtk
