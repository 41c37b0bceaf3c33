#include "app/startup/run.h"

#include <cstdio>
#include <exception>

#include "app/locations.h"
#include "app/startup/early_quit.h"
#include "app/startup/node_first.h"
#include "app/startup/setup.h"
#include "app/states.h"
#include "config/content_policy.h"
#include "files/offered_paths.h"
#include "os/process_info.h"
#include "os/thread.h"

namespace vy::app {
namespace {

constexpr std::size_t kContextStack = 8u * 1024 * 1024;

int fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return 101;
}

}  // namespace

int run(shell::Shell& shell, std::shared_ptr<const config::Catalogue> web_files, shell::InvokeHandler invoke,
        const os::Env& env, SetupServices services) {
  // Where the executable lies is read now, before an update can replace the file.
  (void)os::current_exe();
  SetupCapture capture;
  capture.prefs = load_desktop_prefs(env);
  capture.workspace = resolve_workspace_dir(capture.prefs.workspace, env).string();
  capture.keep_awake = capture.prefs.keep_awake;
  capture.hub_urls = {std::string(config::kPublicHubUrl)};
  // A Hub of the user's own (self-hosted) that the pages must reach besides the public one.
  if (auto hub = env.get("VYAGENT_HUB_URL"); hub && !hub->empty()) {
    capture.hub_urls.push_back(*hub);
    capture.own_hub = *hub;
  }

  shell::Builder builder;
  builder.plugin({shell::PluginKind::SingleInstance, on_second_instance})
      .plugin({shell::PluginKind::Dialog, {}})
      .plugin({shell::PluginKind::Notification, {}})
      .plugin({shell::PluginKind::Updater, {}})
      .plugin({shell::PluginKind::Autostart, {}});
  builder.invoke = std::move(invoke);
  // Dropped files are the page's to paste, as the clipboard's are once it asks for them.
  builder.files_dropped = [](const std::vector<std::string>& paths) {
    files::offered_paths().offer(paths, files::steady_now());
  };
  // The node starts as soon as the shell knows this process is the only instance, while the toolkit and
  // the web engine start; the setup hook takes its outcome where it would otherwise start it.
  auto node_first = std::make_shared<NodeFirst>(std::move(services.ensure_local_node));
  builder.first_instance = [node_first, workspace = capture.workspace](const std::optional<std::string>& resource_dir) {
    if (resource_dir) set_sidecar_resource_dir(*resource_dir);
    node_first->begin(workspace);
  };
  services.ensure_local_node = [node_first](const std::string& workspace, std::stop_token stop) {
    return node_first->take(workspace, std::move(stop));
  };
  // From here on a quit signal stops the node's start rather than ending the process under it.
  auto early_quit = std::make_shared<EarlyQuit>([node_first] { node_first->stop(); });
  builder.setup = [capture = std::move(capture), services = std::move(services), early_quit](shell::App& app) {
    auto r = setup_app(app, capture, services);
    early_quit->app_ready(app);
    return r;
  };

  // The context is complete before the application is built; its own thread has a large stack.
  Result<std::shared_ptr<const config::AppContext>> context = err("application context not built");
  std::string context_failure;
  auto started = os::run_on_thread_with_stack(kContextStack, [&] {
    try {
      context = config::build_app_context(std::move(web_files));
    } catch (const std::exception& e) {
      context_failure = e.what();
    }
  });
  if (!started) return fatal("unable to create thread with 8MiB stack");
  if (!context_failure.empty()) return fatal("the application context failed during creation: " + context_failure);
  if (!context) return fatal("the application context failed during creation: " + context.error());

  if (auto built = shell.build(std::move(builder), *context); !built) {
    // A node begun before the failure has nobody to use it.
    node_first->abandon();
    return fatal("error while building the VYAgent desktop app: " + built.error());
  }
  return shell.run([node_first](shell::App& app, shell::RunEvent event) {
    // A node start that nothing took (a quit before the setup's worker came to it) is ended with the rest.
    if (event == shell::RunEvent::ExitRequested) node_first->abandon();
    on_run_event(app, event);
  });
}

void on_run_event(shell::App& app, shell::RunEvent event) {
  if (event != shell::RunEvent::ExitRequested && event != shell::RunEvent::Exit) return;
  if (auto node = app.states().get<NodeProcessState>()) {
    // A start still under way ends at once on the quit; its child is stopped by then (see setup).
    std::lock_guard starting(node->start_mu);
    std::lock_guard lock(node->mu);
    if (auto child = std::move(node->child)) child->kill();
  }
  if (auto keep = app.states().get<KeepAwakeState>()) {
    std::lock_guard lock(keep->mu);
    if (keep->worker) {
      auto worker = std::move(*keep->worker);
      keep->worker.reset();
      worker.stop_and_join();
    }
  }
}

}  // namespace vy::app
