// The running app on GTK: windows made and found, the run from setup to exit (a termination signal quits it
// too), restart, and the platform services (tray, monitors, autostart, notifications, dialogs, clipboard).
#include "shell/gtk/gtk_app.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "os/process_info.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/gtk/platform.h"
#include "shell/instance/signal_watch.h"

namespace vy::shell::gtk {

using instance::SignalWatch;

GtkAppImpl::GtkAppImpl(std::shared_ptr<const config::AppContext> context, Builder builder,
                       WebKitWebContext* web_context, PreviewStore& previews, config::WarmFiles& warm)
    : context_(std::move(context)), builder_(std::move(builder)), web_context_(web_context), previews_(previews),
      warm_(warm),
      runtime_(make_thread_runtime()),
      autostart_(make_autostart(context_->identifier, context_->package.name)) {}

Result<Window*> GtkAppImpl::create_window(WindowSettings settings) {
  if (windows_.count(settings.label)) return err("a window labelled " + settings.label + " already exists");
  auto label = settings.label;
  // The page's own files are decoded while the engine starts its web process.
  warm_.ahead(config::page_file_keys(*context_->web_files, "/" + settings.page));
  auto w = std::make_unique<GtkWindowImpl>(*this, std::move(settings));
  // Every window after the first joins the first one's web process: a second process costs about
  // 200 MiB, and all windows show pages of the same app origin. Each view still has its own user
  // content (scripts, bridge world), settings and policy, so no page sees more than before.
  WebKitWebView* related = windows_.empty() ? nullptr : first_view_;
  if (auto r = w->create(web_context_, *context_, related); !r) return err(r.error());
  if (windows_.empty()) first_view_ = w->web_view();
  Window* raw = w.get();
  windows_[label] = std::move(w);
  return raw;
}

Window* GtkAppImpl::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkAppImpl::post_to_main(std::function<void()> fn) { post(std::move(fn)); }

void GtkAppImpl::exit(int code) {
  if (!on_main_thread()) {
    post([this, code] { exit(code); });
    return;
  }
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  // Whatever runs is told first, so that waits end while the handlers below stop the node and the
  // keep-awake worker; a dialog open now answers nothing instead of holding its caller.
  runtime_->request_stop();
  close_file_dialogs();
  if (on_run_event_) {
    on_run_event_(*this, RunEvent::ExitRequested);
    on_run_event_(*this, RunEvent::Exit);
  }
  gtk_main_quit();
}

std::optional<std::string> GtkAppImpl::executable_dir() {
  auto exe = os::current_exe();
  if (!exe) return std::nullopt;
  return exe->parent_path().string();
}

void GtkAppImpl::restart() {
  if (!on_main_thread()) {
    post([this] { restart(); });
    return;
  }
  exit(0);
  auto exe = os::current_exe();
  if (exe) {
    std::string path = exe->string();
    char* argv[] = {path.data(), nullptr};
    ::execv(path.c_str(), argv);
  }
}

Result<Tray*> GtkAppImpl::create_tray(TraySettings settings) {
  auto t = make_tray(std::move(settings));
  if (!t) return err(t.error());
  tray_ = std::move(*t);
  return tray_.get();
}

std::vector<Monitor> GtkAppImpl::monitors() { return list_monitors(); }
std::optional<Monitor> GtkAppImpl::primary_monitor() { return gtk::monitor_at(Point{0, 0}); }
std::optional<Monitor> GtkAppImpl::monitor_at(Point p) { return gtk::monitor_at(p); }
std::optional<Point> GtkAppImpl::cursor_position() { return pointer_position(); }

Result<bool> GtkAppImpl::notify(const std::string& title, const std::string& body) {
  return show_notification(context_->package.name, title, body);
}

void GtkAppImpl::pick_folder(std::function<void(std::optional<std::string>)> done) {
  run_on_main([this, done = std::move(done)]() mutable {
    if (exiting_) return done(std::nullopt);
    run_folder_dialog(main_gtk_window(), std::move(done));
  });
}

void GtkAppImpl::save_file(const std::string& name, std::function<void(std::optional<std::string>)> done) {
  run_on_main([this, name, done = std::move(done)]() mutable {
    if (exiting_) return done(std::nullopt);
    run_save_dialog(main_gtk_window(), name, std::move(done));
  });
}

void GtkAppImpl::clipboard_files(std::function<void(std::vector<std::string>)> done) {
  run_on_main([done = std::move(done)]() mutable { read_clipboard_files(std::move(done)); });
}

int GtkAppImpl::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // A termination signal quits like the tray's "Quit": the run time's stop at once, which ends whatever
  // waits on it, and the quit itself on the main thread as soon as it is free.
  SignalWatch signals([this] {
    runtime_->request_stop();
    post([this] { exit(0); });
  });
  post([this] {
    if (builder_.setup) {
      auto r = builder_.setup(*this);
      if (!r) {
        std::fprintf(stderr, "error while running the VYAgent desktop app setup: %s\n", r.error().c_str());
        // The exit path, so that what the hook had started (the node) is stopped.
        exit(101);
        return;
      }
    }
    if (on_run_event_) on_run_event_(*this, RunEvent::Ready);
  });
  gtk_main();
  return exit_code_;
}

void GtkAppImpl::run_on_main(std::function<void()> fn) {
  if (on_main_thread())
    fn();
  else
    post(std::move(fn));
}

GtkWindow* GtkAppImpl::main_gtk_window() {
  auto it = windows_.find("main");
  return it == windows_.end() ? nullptr : it->second->gtk_window();
}

}  // namespace vy::shell::gtk
