#include "app/startup/setup.h"

#include "app/desktop_log.h"
#include "app/quote.h"
#include "app/states.h"

namespace vy::app {
namespace {

struct NodeConnectionView {
  std::string http, admin_key, tenant_key;
};

std::string init_script(const NodeConnectionView& node) {
  return "window.__VY_HTTP__=" + quote_literal(node.http) + ";window.__VY_API_KEY__=" + quote_literal(node.tenant_key) +
         ";window.__VY_ADMIN_KEY__=" + quote_literal(node.admin_key) +
         ";window.__VY_MODE__=\"desktop\";window.__VY_PLATFORM__=" + quote_literal("windows") + ";";
}

}  // namespace

void show_main_window(shell::App& app) {
  if (auto* w = app.window("main")) {
    (void)w->unminimize();
    (void)w->show();
    (void)w->set_focus();
  }
}

Result<void> setup_app(shell::App& app, const SetupCapture& capture) {
  NodeConnectionView node;  // the local node supervisor fills this in
  log_line("desktop shell start: http=" + node.http + " workspace=" + quote_literal(capture.workspace));
  log_line("desktop log: " + quote_literal(desktop_log_path().string()));
  std::string script = init_script(node);

  app.states().manage(std::make_shared<NodeProcessState>());
  app.states().manage(std::make_shared<KeepAwakeState>());
  app.states().manage(std::make_shared<PendingUpdateState>());

  shell::WindowSettings main;
  main.label = "main";
  main.page = "index.html";
  main.title = "VeyraAI助手";
  main.size = {1360, 900};
  main.min_size = shell::Size{980, 640};
  main.file_drop = false;
  main.init_script = script;
  main.on_event = [&app](shell::WindowEvent& e) {
    if (e.kind == shell::WindowEvent::Kind::CloseRequested) {
      if (auto* w = app.window("main")) (void)w->hide();
      e.prevent_close = true;
    }
  };
  if (auto w = app.create_window(std::move(main)); !w) return err(w.error());
  return {};
}

}  // namespace vy::app
