// The application shell as the rest of the program sees it: windows with web views, the event loop, IPC,
// events to pages, managed states and the plugins. `gtk/` implements it on GTK3 + WebKitGTK, `fake/` in
// memory for tests. Everything that knows the toolkit lives behind this header.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "config/app_context.h"
#include "core/runtime.h"
#include "shell/types.h"

namespace vy::shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<bool> is_visible() = 0;
  // Outer position in physical pixels, inner size in physical pixels, and the scale between them.
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<void> set_size(Size logical) = 0;
  virtual Result<void> set_position(Point logical) = 0;
  virtual Result<void> start_dragging() = 0;
  // Maximises a resizable window, or restores it when it is maximised (a double click on a drag region).
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<Monitor> current_monitor() = 0;
  // The URL of the page the window shows now.
  virtual std::string url() = 0;
  // Loads the page of a window built with `defer_load` and shows the window if it is to be visible. `setup`
  // gives the init script and policy of this load and of every later load of the window's page. Once only;
  // an error for any other window.
  virtual Result<void> load_page(PageSetupFn setup) = 0;
  // Loads the window's page again (it then starts from the state of that moment); nothing before its first
  // load.
  virtual void reload() = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<bool> is_checked(const std::string& item_id) = 0;
  virtual Result<void> set_checked(const std::string& item_id, bool checked) = 0;
  // Whether something on the desktop shows the icon now. Without a host the icon is invisible, so hiding
  // the main window would leave the user no way back.
  virtual bool has_host() = 0;
};

// Start at login for the current user.
class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> is_enabled() = 0;
  // (Re)writes the entry so that it starts the running executable.
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

// Managed states looked up by type, the way commands receive shared state.
class States {
 public:
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mu_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mu_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mu_;
  std::map<std::type_index, std::any> states_;
};

// The running application, handed to the setup hook, the command handler and the run-event handler.
class App {
 public:
  virtual ~App() = default;
  virtual const config::AppContext& context() const = 0;
  States& states() { return states_; }
  virtual Runtime& runtime() = 0;

  virtual Result<Window*> create_window(WindowSettings settings) = 0;
  // The window with this label, or nullptr.
  virtual Window* window(const std::string& label) = 0;

  // Events to pages: every window, or one window by label.
  virtual void emit(const std::string& event, const Json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  // Runs `fn` on the main thread (at once when called there is not guaranteed).
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Ends the event loop, from any thread: the run time's stop is requested, open file dialogs close and
  // answer nothing, ExitRequested and Exit reach the run-event handler, then the loop ends.
  virtual void exit(int code) = 0;
  // The folder that holds the program's resources, when the shell can name one.
  virtual std::optional<std::string> resource_dir() = 0;
  // Ends the process and starts the running executable anew.
  virtual void restart() = 0;

  // Main thread only, like every window operation.
  virtual Result<Tray*> create_tray(TraySettings settings) = 0;
  virtual Tray* tray() = 0;

  // Monitors in logical pixels. The primary monitor is the one holding the point (0, 0).
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> monitor_at(Point logical) = 0;
  // The pointer's position in logical pixels, when known.
  virtual std::optional<Point> cursor_position() = 0;

  virtual Autostart& autostart() = 0;
  // Shows a desktop notification; answers whether it was shown. An empty body is left out.
  virtual Result<bool> notify(const std::string& title, const std::string& body) = 0;
  // Native dialogs, opened on the main thread; `done` gets the chosen path, or nothing when cancelled.
  virtual void pick_folder(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void save_file(const std::string& default_name, std::function<void(std::optional<std::string>)> done) = 0;
  // The files the user copied in the system's file manager (absolute paths); empty when none.
  virtual void clipboard_files(std::function<void(std::vector<std::string>)> done) = 0;

 private:
  States states_;
};

enum class PluginKind { SingleInstance, Dialog, Notification, Updater, Autostart };

struct Plugin {
  PluginKind kind;
  // SingleInstance: called on the main thread with a second launch's arguments and folder.
  std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
};

using InvokeHandler = std::function<void(App&, const CommandCall&, Responder)>;
using SetupHook = std::function<Result<void>(App&)>;
using RunEventHandler = std::function<void(App&, RunEvent)>;

// What `run` assembles before the application exists.
struct Builder {
  std::vector<Plugin> plugins;
  InvokeHandler invoke;
  SetupHook setup;
  // Called once during `build`, as soon as this process is known to be the only instance (a second launch
  // hands itself over and never calls it) and before the display and the web engine start, with the
  // shell's resource folder: what the program waits for longest starts here, while the toolkit starts.
  std::function<void(const std::optional<std::string>& resource_dir)> first_instance;
  // Called on the main thread when the user drops files from another program on a window, with their local
  // paths, before the page hears of the drop: the files the page may then read.
  std::function<void(const std::vector<std::string>& paths)> files_dropped;

  Builder& plugin(Plugin p) {
    plugins.push_back(std::move(p));
    return *this;
  }
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Builds the application from the builder and the context. Fails with the toolkit's message.
  virtual Result<void> build(Builder builder, std::shared_ptr<const config::AppContext> context) = 0;
  // Runs the event loop until the application exits; answers the exit code. The setup hook runs once,
  // when the loop is ready; a failing setup hook ends the loop with a fatal message, through the same
  // exit path as any other end, so that what the hook had started is stopped.
  virtual int run(RunEventHandler on_run_event) = 0;
};

}  // namespace vy::shell
