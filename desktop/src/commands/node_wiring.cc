#include "commands/node_wiring.h"

#include "app/locations.h"
#include "app/prefs.h"
#include "files/path_text.h"
#include "node/deps.h"
#include "node/node_files.h"
#include "node/reset.h"
#include "node/service_task.h"

namespace vy::commands {

Result<NodeServiceInfo> node_reset_data(app::NodeProcessState& server) {
  auto deps = node::system_deps();
  auto workspace =
      files::path_text(app::resolve_workspace_dir(app::load_desktop_prefs(*deps.env).workspace, *deps.env));
  auto answer = node::reset_node_data(deps, server, workspace);
  if (!answer) return err(answer.error());
  // Written again as the record, so that its keys keep their order on the way to the page.
  return NodeServiceInfo{answer->value("http", ""), answer->value("adminKey", ""), answer->value("tenantKey", "")};
}

void node_apply_workspace(const std::string& workspace) { node::apply_workspace_to_service(workspace); }

std::string node_data_dir_text() {
  if (auto service = node::query_node_service()) return files::path_text(service->data_dir);
  return files::path_text(node::default_node_home());
}

}  // namespace vy::commands
