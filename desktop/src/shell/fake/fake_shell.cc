/*
 * An in-memory shell that opens no real windows, trays or dialogs: it records what is asked of it
 * and answers from fields that can be set to make calls fail. FakeShell::build creates the
 * FakeApp, and run, which needs a successful build first, calls the setup hook and then reports
 * Ready. Background tasks and main-thread functions sit in two queues until run_all or drain_main
 * runs them on the caller's thread. FakeApp::call sends a page command through the shared
 * dispatch_call and drives both queues until an answer arrives.
 */
#include "shell/fake/fake_shell.h"

#include "shell/dispatch.h"

namespace vy::shell::fake {

void ManualRuntime::spawn(Task task) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(task));
}
void ManualRuntime::spawn_blocking(Task task) { spawn(std::move(task)); }
// The delay is dropped: the task runs in posting order with the rest. One that keeps rescheduling
// itself would therefore keep run_all from returning.
void ManualRuntime::after(std::chrono::milliseconds, Task task) { spawn(std::move(task)); }

// Also runs tasks that are queued by the tasks it runs, and returns how many ran in total.
int ManualRuntime::run_all() {
  int n = 0;
  for (;;) {
    Task t;
    {
      // The lock covers only taking the task out. Held while the task ran, it would block a spawn
      // made from inside it.
      std::lock_guard lock(mu_);
      if (tasks_.empty()) return n;
      t = std::move(tasks_.front());
      tasks_.pop_front();
    }
    t();
    ++n;
  }
}

std::size_t ManualRuntime::pending() const {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

// visible and loaded read the settings member, as s has been moved from by then, so settings must
// be declared ahead of them. A deferred window starts hidden and without a page_url, even if its
// settings ask for it to be visible.
FakeWindow::FakeWindow(WindowSettings s)
    : settings(std::move(s)), visible(settings.visible && !settings.defer_load), loaded(!settings.defer_load) {
  rect = Rect{settings.position ? settings.position->x : 0, settings.position ? settings.position->y : 0,
              settings.size.width, settings.size.height};
  if (loaded) page_url = "vyagent://localhost/" + settings.page;
}

// A window whose page has not loaded stays hidden, as the real one does: showing it only marks it to show.
Result<void> FakeWindow::show() {
  calls.push_back("show");
  settings.visible = true;
  visible = loaded;
  return {};
}
Result<void> FakeWindow::hide() {
  calls.push_back("hide");
  // Also cleared in the settings, so that a later load_page does not bring the window up.
  settings.visible = false;
  visible = false;
  return {};
}
Result<void> FakeWindow::load_page(PageSetupFn setup) {
  calls.push_back("load_page");
  // A second load fails, though the attempt stays in calls.
  if (loaded) return err("the page of window " + settings.label + " is loaded already");
  loaded = true;
  page_setup = std::move(setup);
  page_url = "vyagent://localhost/" + settings.page;
  // Applies a show or hide made before the page was loaded.
  visible = settings.visible;
  reload();
  calls.pop_back();  // the first load is load_page's own
  return {};
}
// Asks page_setup afresh each time, so the script and policy can differ between loads. Without
// one, the settings stay as they were.
void FakeWindow::reload() {
  calls.push_back("reload");
  if (!page_setup) return;
  PageSetup s = page_setup();
  settings.init_script = std::move(s.init_script);
  settings.content_security_policy = std::move(s.content_security_policy);
}
Result<void> FakeWindow::unminimize() {
  calls.push_back("unminimize");
  return {};
}
Result<void> FakeWindow::set_focus() {
  calls.push_back("set_focus");
  return {};
}
Result<void> FakeWindow::set_size(Size s) {
  calls.push_back("set_size");
  rect.width = s.width;
  rect.height = s.height;
  return {};
}
Result<void> FakeWindow::set_position(Point p) {
  calls.push_back("set_position");
  rect.x = p.x;
  rect.y = p.y;
  return {};
}
Result<void> FakeWindow::start_dragging() {
  calls.push_back("start_dragging");
  // The attempt is recorded above even when it is refused.
  if (refuse_drag) return err("drag refused");
  return {};
}
Result<void> FakeWindow::toggle_maximize() {
  calls.push_back("toggle_maximize");
  // A window that is not resizable keeps its state, yet the call succeeds.
  if (settings.resizable) maximized = !maximized;
  return {};
}
Result<Monitor> FakeWindow::current_monitor() {
  if (!monitor) return err("no monitor");
  return *monitor;
}

// Returns the event's prevent_close flag once the handler, if there is one, has had the event.
bool FakeWindow::fire(WindowEvent event) {
  if (settings.on_event) settings.on_event(event);
  return event.prevent_close;
}

FakeApp::FakeApp(std::shared_ptr<const config::AppContext> context, InvokeHandler invoke)
    : context_(std::move(context)), invoke_(std::move(invoke)) {}

// The returned pointer stays good as more windows are added, because the list holds each window
// through its own unique_ptr.
Result<Window*> FakeApp::create_window(WindowSettings settings) {
  if (fail_window && *fail_window == settings.label) return err("cannot create window " + settings.label);
  if (window(settings.label)) return err("a window labelled " + settings.label + " already exists");
  windows.push_back(std::make_unique<FakeWindow>(std::move(settings)));
  return static_cast<Window*>(windows.back().get());
}

Window* FakeApp::window(const std::string& label) { return fake_window(label); }

FakeWindow* FakeApp::fake_window(const std::string& label) {
  for (auto& w : windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

// Events are only recorded, not delivered to a page; the label "*" marks one meant for every
// window.
void FakeApp::emit(const std::string& event, const Json& payload) { emitted.push_back({"*", event, payload}); }
void FakeApp::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  emitted.push_back({label, event, payload});
}

void FakeApp::post_to_main(std::function<void()> fn) {
  std::lock_guard lock(main_mu_);
  main_queue_.push_back(std::move(fn));
}

// Works as run_all does, with the lock released before each function so that it can post another.
int FakeApp::drain_main() {
  int n = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(main_mu_);
      if (main_queue_.empty()) return n;
      fn = std::move(main_queue_.front());
      main_queue_.pop_front();
    }
    fn();
    ++n;
  }
}

// Stops the runtime first, then reports ExitRequested before Exit. exit_code is set last, so
// handlers still see its earlier value, and the process itself goes on.
void FakeApp::exit(int code) {
  runtime_.request_stop();
  if (on_run_event) {
    on_run_event(*this, RunEvent::ExitRequested);
    on_run_event(*this, RunEvent::Exit);
  }
  exit_code = code;
}

std::optional<Result<Json>> FakeApp::call(const std::string& window, const std::string& name, Json args, bool local) {
  // Shared with the responder, which a handler may keep after this call has returned.
  auto answer = std::make_shared<std::optional<Result<Json>>>();
  CommandCall c{name, std::move(args), window, local ? "vyagent://localhost" : "https://example.invalid", local};
  dispatch_call(*this, invoke_, c, [answer](Result<Json> r) { answer->emplace(std::move(r)); });
  // Main-thread work is drained only when the runtime had nothing to run. The loop gives up once
  // both queues are empty, and the result is then nullopt.
  while (!answer->has_value() && (runtime_.run_all() > 0 || drain_main() > 0)) {
  }
  return *answer;
}

Result<bool> FakeTray::is_checked(const std::string& id) {
  if (fail_check_reads) return err("tray item unreadable");
  if (auto* i = item(id)) return i->checked;
  return err("no tray item " + id);
}

Result<void> FakeTray::set_checked(const std::string& id, bool checked) {
  auto* i = item(id);
  if (!i) return err("no tray item " + id);
  i->checked = checked;
  return {};
}

// Points into settings.items, so a change made through it changes the tray itself.
MenuItem* FakeTray::item(const std::string& id) {
  for (auto& i : settings.items)
    if (i.id == id) return &i;
  return nullptr;
}

void FakeTray::click(const std::string& id) {
  // A check item flips its tick before the handler hears of the click, as menus do.
  if (auto* i = item(id); i && i->check) i->checked = !i->checked;
  // The handler is told even when no item has this id.
  if (settings.on_menu) settings.on_menu(id);
}

Result<bool> FakeAutostart::is_enabled() {
  // fail breaks all three autostart calls, while fail_enable breaks only enable.
  if (fail) return err(*fail);
  return enabled;
}
Result<void> FakeAutostart::enable() {
  if (fail) return err(*fail);
  if (fail_enable) return err(*fail_enable);
  enabled = true;
  // Counts successful calls, including one made when autostart was already on.
  ++enables;
  return {};
}
Result<void> FakeAutostart::disable() {
  if (fail) return err(*fail);
  enabled = false;
  return {};
}

Result<Tray*> FakeApp::create_tray(TraySettings settings) {
  if (fail_tray) return err(*fail_tray);
  // Destroys any earlier tray, so pointers to that one must no longer be used.
  tray_ = std::make_unique<FakeTray>(std::move(settings));
  return static_cast<Tray*>(tray_.get());
}

namespace {
// The right and bottom edges are outside, so side-by-side monitors share no point: with x 0 and
// width 1920, 1919 is inside and 1920 belongs to the next.
bool holds(const Rect& r, Point p) { return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height; }
}  // namespace

// The primary monitor is taken to be the one containing the origin; there is none if no monitor
// does.
std::optional<Monitor> FakeApp::primary_monitor() { return monitor_at(Point{0, 0}); }

std::optional<Monitor> FakeApp::monitor_at(Point p) {
  for (auto& m : monitors_)
    if (holds(m.bounds, p)) return m;
  return std::nullopt;
}

Result<bool> FakeApp::notify(const std::string& title, const std::string& body) {
  // Recorded whether or not notifications_work is set.
  notifications.push_back({title, body});
  return notifications_work;
}

// Answers before it returns, with the same dialog_answer that save_file gives.
void FakeApp::pick_folder(std::function<void(std::optional<std::string>)> done) {
  ++folder_dialogs;
  done(dialog_answer);
}

void FakeApp::save_file(const std::string& default_name, std::function<void(std::optional<std::string>)> done) {
  save_dialog_names.push_back(default_name);
  done(dialog_answer);
}

Result<void> FakeShell::build(Builder b, std::shared_ptr<const config::AppContext> context) {
  if (fail_build) return err(*fail_build);
  builder = std::move(b);
  // Runs before the second failure point, so a build can fail after the first-instance hook has
  // run but before a new app is made.
  if (builder.first_instance) builder.first_instance(first_instance_resource_dir);
  if (fail_build_after_claim) return err(*fail_build_after_claim);
  app = std::make_unique<FakeApp>(std::move(context), builder.invoke);
  return {};
}

int FakeShell::run(RunEventHandler on_run_event) {
  // Stored before setup runs, so that an exit during setup reaches the handler.
  app->on_run_event = std::move(on_run_event);
  if (builder.setup) {
    auto r = builder.setup(*app);
    if (!r) {
      fatal = r.error();
      // Sends ExitRequested and Exit; Ready is not sent after a failed setup.
      app->exit(101);
      return 101;
    }
  }
  if (app->on_run_event) app->on_run_event(*app, RunEvent::Ready);
  // Returns at once instead of looping, so the caller must drive the queues.
  return 0;
}

}  // namespace vy::shell::fake
