#include "app/startup/shell_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "os/process_info.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/instance/single_instance.h"

namespace vy::app {
namespace {

class ModuleShell final : public shell::Shell {
 public:
  explicit ModuleShell(ShellModule module) : module_(std::move(module)) {}

  Result<void> build(shell::Builder builder, std::shared_ptr<const config::AppContext> context) override {
    auto single = std::find_if(builder.plugins.begin(), builder.plugins.end(),
                               [](const shell::Plugin& p) { return p.kind == shell::PluginKind::SingleInstance; });
    if (single != builder.plugins.end()) {
      auto on_second = std::move(single->on_second_instance);
      builder.plugins.erase(single);  // claimed here: the module's shell must not claim again
      bool first = shell::instance::claim_single_instance(
          context->identifier, [this, on_second](const std::vector<std::string>& args, const std::string& cwd) {
            if (on_second) deliver_second_launch(on_second, args, cwd);
          });
      if (!first) {
        secondary_ = true;
        return {};
      }
    }
    if (builder.first_instance) {
      auto dir = module_.path.parent_path();
      builder.first_instance(dir.empty() ? std::nullopt : std::optional<std::string>(dir.string()));
      builder.first_instance = nullptr;
    }
    if (module_.before_engine) module_.before_engine();
    // The app is known to the module's shell only: the setup hook, the loop's first task, names it.
    builder.setup = [this, setup = std::move(builder.setup)](shell::App& app) -> Result<void> {
      app_ = &app;
      return setup ? setup(app) : Result<void>{};
    };
    // Loaded only now, not on a thread of its own from the start: while the loader loads, it holds locks
    // that the node's start takes too (an unwinding, a lazily bound call), and the node would start no
    // earlier. Lazy binding, as the executable's own libraries have: binding the web engine's every call
    // now would cost more than loading it.
    void* handle = ::dlopen(module_.path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return err("cannot load the window module " + module_.path.string() + ": " + ::dlerror());
    auto factory = reinterpret_cast<shell::gtk::ModuleFactory>(::dlsym(handle, shell::gtk::kModuleFactory));
    if (!factory) return err("the window module " + module_.path.string() + " has no shell");
    // The module stays loaded for the life of the process: its code runs until the process ends.
    inner_.reset(factory(&module_.options));
    return inner_->build(std::move(builder), std::move(context));
  }

  int run(shell::RunEventHandler on_run_event) override {
    if (secondary_ || !inner_) return 0;
    return inner_->run(std::move(on_run_event));
  }

 private:
  using OnSecond = std::function<void(shell::App&, const std::vector<std::string>&, const std::string&)>;

  // A launch that comes before the setup hook has run waits for it in the loop.
  void deliver_second_launch(const OnSecond& on_second, std::vector<std::string> args, std::string cwd) {
    shell::gtk::post([this, on_second, args = std::move(args), cwd = std::move(cwd)]() mutable {
      if (app_)
        on_second(*app_, args, cwd);
      else
        deliver_second_launch(on_second, std::move(args), std::move(cwd));
    });
  }

  ShellModule module_;
  std::unique_ptr<shell::Shell> inner_;
  shell::App* app_ = nullptr;
  bool secondary_ = false;
};

}  // namespace

std::filesystem::path gtk_shell_module_path() {
  auto exe = os::current_exe();
  std::filesystem::path dir = exe ? exe->parent_path() : std::filesystem::path(".");
  return dir / shell::gtk::kModuleFileName;
}

std::unique_ptr<shell::Shell> make_module_shell(ShellModule module) {
  return std::make_unique<ModuleShell>(std::move(module));
}

}  // namespace vy::app
