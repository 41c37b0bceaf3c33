// An in-memory shell for tests: records every window, event, exit and page answer, and lets a test drive
// window events, page calls and the main-thread queue by hand.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vy::shell::fake {

// Runs spawned tasks only when the test says so.
class ManualRuntime final : public Runtime {
 public:
  void spawn(Task task) override;
  void spawn_blocking(Task task) override;
  void after(std::chrono::milliseconds delay, Task task) override;
  // Runs queued tasks (and tasks they queue) until none is left; answers how many ran.
  int run_all();
  std::size_t pending() const;

 private:
  mutable std::mutex mu_;
  std::deque<Task> tasks_;
};

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowSettings settings);
  const std::string& label() const override { return settings.label; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<bool> is_visible() override { return visible; }
  Result<Point> outer_position() override { return Point{rect.x * scale, rect.y * scale}; }
  Result<Size> inner_size() override { return Size{rect.width * scale, rect.height * scale}; }
  Result<double> scale_factor() override { return scale; }
  Result<void> set_size(Size logical) override;
  Result<void> set_position(Point logical) override;
  Result<void> start_dragging() override;
  Result<void> toggle_maximize() override;
  Result<bool> is_maximized() override { return maximized; }
  Result<Monitor> current_monitor() override;
  std::string url() override { return page_url; }
  Result<void> load_page(PageSetupFn setup) override;
  // The page loads again (as a page's own reload does): its init script and policy are asked anew.
  void reload() override;

  // Delivers a window event as the toolkit would; answers whether the close was prevented.
  bool fire(WindowEvent event);

  WindowSettings settings;
  bool visible;
  bool loaded;  // the page has been asked for (at once, or by load_page for a deferred window)
  PageSetupFn page_setup;  // load_page's; each load writes its answer into `settings`
  Rect rect;  // logical
  double scale = 1;
  std::string page_url;
  std::vector<std::string> calls;  // "show", "hide", "unminimize", "set_focus", ...
  bool refuse_drag = false;
  bool maximized = false;
  std::optional<Monitor> monitor;
};

class FakeTray final : public Tray {
 public:
  explicit FakeTray(TraySettings s) : settings(std::move(s)) {}
  Result<bool> is_checked(const std::string& id) override;
  Result<void> set_checked(const std::string& id, bool checked) override;
  bool has_host() override { return host; }
  // Clicks a menu item as the user would.
  void click(const std::string& id);
  MenuItem* item(const std::string& id);

  TraySettings settings;
  bool fail_check_reads = false;
  bool host = true;  // a tray host shows the icon
};

class FakeAutostart final : public Autostart {
 public:
  Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;
  bool enabled = false;
  std::optional<std::string> fail;  // every call fails with this text
  std::optional<std::string> fail_enable;  // only enable() fails with this text
  int enables = 0;
};

struct Notification {
  std::string title;
  std::string body;
};

struct Emitted {
  std::string target;  // a label, or "*" for every window
  std::string event;
  Json payload;
};

class FakeApp final : public App {
 public:
  FakeApp(std::shared_ptr<const config::AppContext> context, InvokeHandler invoke);
  const config::AppContext& context() const override { return *context_; }
  Runtime& runtime() override { return runtime_; }
  Result<Window*> create_window(WindowSettings settings) override;
  Window* window(const std::string& label) override;
  void emit(const std::string& event, const Json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void post_to_main(std::function<void()> fn) override;
  void exit(int code) override;
  std::optional<std::string> resource_dir() override { return resource_dir_; }
  void restart() override { ++restarts; }
  Result<Tray*> create_tray(TraySettings settings) override;
  Tray* tray() override { return tray_.get(); }
  std::vector<Monitor> monitors() override { return monitors_; }
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_at(Point logical) override;
  std::optional<Point> cursor_position() override { return cursor; }
  Autostart& autostart() override { return autostart_; }
  Result<bool> notify(const std::string& title, const std::string& body) override;
  void pick_folder(std::function<void(std::optional<std::string>)> done) override;
  void save_file(const std::string& default_name, std::function<void(std::optional<std::string>)> done) override;
  void clipboard_files(std::function<void(std::vector<std::string>)> done) override { done(clipboard); }

  FakeWindow* fake_window(const std::string& label);
  // Runs the closures posted to the main thread; answers how many ran.
  int drain_main();
  // A page call from `window` (app origin unless `local` is false); answers once the handler responds,
  // running spawned tasks and posted closures until then.
  std::optional<Result<Json>> call(const std::string& window, const std::string& name, Json args = Json::object(),
                                   bool local = true);

  ManualRuntime runtime_;
  std::vector<Emitted> emitted;
  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::optional<int> exit_code;
  std::optional<std::string> resource_dir_;
  std::optional<std::string> fail_window;  // a label whose creation fails
  RunEventHandler on_run_event;
  int restarts = 0;
  std::unique_ptr<FakeTray> tray_;
  std::optional<std::string> fail_tray;
  std::vector<Monitor> monitors_;
  std::optional<Point> cursor;
  FakeAutostart autostart_;
  std::vector<Notification> notifications;
  bool notifications_work = true;
  // What the next dialog answers (nothing: cancelled), and the default names the save dialogs got.
  std::optional<std::string> dialog_answer;
  std::vector<std::string> save_dialog_names;
  int folder_dialogs = 0;
  std::vector<std::string> clipboard;

 private:
  std::shared_ptr<const config::AppContext> context_;
  InvokeHandler invoke_;
  std::mutex main_mu_;
  std::deque<std::function<void()>> main_queue_;
};

class FakeShell final : public Shell {
 public:
  Result<void> build(Builder builder, std::shared_ptr<const config::AppContext> context) override;
  // Runs the setup hook once and returns: tests drive the rest. Answers 0, or 101 when setup failed
  // (its message is kept in `fatal`, and the exit path has run).
  int run(RunEventHandler on_run_event) override;

  std::optional<std::string> fail_build;  // when set, build fails with this message, before anything else
  // When set, build fails with this message after it has called `first_instance` (the display cannot be
  // opened once the single-instance claim is won).
  std::optional<std::string> fail_build_after_claim;
  std::optional<std::string> first_instance_resource_dir;  // what build hands to `first_instance`
  Builder builder;
  std::unique_ptr<FakeApp> app;
  std::optional<std::string> fatal;
};

}  // namespace vy::shell::fake
