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
  Result<Monitor> current_monitor() override;
  std::string url() override { return page_url; }

  // Delivers a window event as the toolkit would; answers whether the close was prevented.
  bool fire(WindowEvent event);

  WindowSettings settings;
  bool visible;
  Rect rect;  // logical
  double scale = 1;
  std::string page_url;
  std::vector<std::string> calls;  // "show", "hide", "unminimize", "set_focus", ...
  bool refuse_drag = false;
  std::optional<Monitor> monitor;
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
  // (its message is kept in `fatal`).
  int run(RunEventHandler on_run_event) override;

  std::optional<std::string> fail_build;  // when set, build fails with this message
  Builder builder;
  std::unique_ptr<FakeApp> app;
  std::optional<std::string> fatal;
};

}  // namespace vy::shell::fake
