#include "update/update_commands.h"

namespace vy::update {

Result<shell::Json> check_for_update(shell::App&) { return shell::Json(nullptr); }
Result<shell::Json> download_update(shell::App&, app::PendingUpdateState&) { return err("更新功能尚未就绪"); }
Result<shell::Json> install_update(shell::App&, app::PendingUpdateState&) { return err("更新功能尚未就绪"); }

}  // namespace vy::update
