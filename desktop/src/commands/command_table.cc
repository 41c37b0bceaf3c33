#include "commands/command_table.h"

#include <exception>

#include "commands/args.h"
#include "commands/command_names.h"
#include "commands/hub_gateways.h"
#include "commands/sync_bodies.h"
#include "files/clipboard.h"
#include "files/dialogs.h"
#include "files/paste_bridge.h"

namespace vy::commands {
namespace {

using shell::Json;

template <class Record>
Json record(const Record& r) {
  return Json(to_json(r));
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// A folder the user picked for the page: the page may paste from it as from the clipboard's files.
Json offered_to_page(const std::optional<std::string>& picked) {
  if (picked) files::offered_paths().offer({*picked}, files::steady_now());
  return optional_text(picked);
}

Result<Json> run_sync(Command id, shell::App& app, const shell::CommandCall& call, const OtherAreas& areas) {
  const Json& args = call.args;
  const std::string& name = call.name;
  switch (id) {
    case Command::DebugInfo:
      return record(debug_info(app, areas));
    case Command::AppVersion:
      return Json(app.context().package.version);
    case Command::GetWorkspace:
      return Json(get_workspace());
    case Command::GetAutostart:
      return Json(get_autostart(app));
    case Command::SetAutostart: {
      auto enabled = read_bool(args, name, "enabled");
      if (!enabled) return err(enabled.error());
      return Json(set_autostart(app, *enabled));
    }
    case Command::GetKeepAwake: {
      auto state = read_state<app::KeepAwakeState>(app, "state", name);
      if (!state) return err(state.error());
      return Json(get_keep_awake(**state));
    }
    case Command::SetKeepAwake: {
      auto state = read_state<app::KeepAwakeState>(app, "state", name);
      if (!state) return err(state.error());
      auto enabled = read_bool(args, name, "enabled");
      if (!enabled) return err(enabled.error());
      return Json(set_keep_awake(**state, *enabled, areas));
    }
    case Command::BubbleOpenMain:
      bubble_open_main(app, read_optional_json(args, "target"), areas);
      return Json(nullptr);
    case Command::NotifyAttention: {
      auto title = read_string(args, name, "title");
      if (!title) return err(title.error());
      auto body = read_string(args, name, "body");
      if (!body) return err(body.error());
      return Json(notify_attention(app, *title, *body));
    }
    case Command::ClearPendingUpdate: {
      auto pending = read_state<app::PendingUpdateState>(app, "pending", name);
      if (!pending) return err(pending.error());
      clear_pending_update(**pending);
      return Json(nullptr);
    }
    case Command::AttentionRequestPermission:
      // Notifications need no permission prompt here; the plugin is always registered.
      return Json(true);
    case Command::BubbleDrag: {
      auto started = areas.bubble_drag(app);
      if (!started) return err(started.error());
      return Json(*started);
    }
    case Command::StartWindowDrag: {
      auto started = areas.start_window_drag(app, call.window);
      if (!started) return err(started.error());
      return Json(*started);
    }
    case Command::AdmitHubGateway: {
      auto gateways = read_state<app::HubGatewayState>(app, "gateways", name);
      if (!gateways) return err(gateways.error());
      auto hub = read_string(args, name, "hub");
      if (!hub) return err(hub.error());
      auto url = read_string(args, name, "url");
      if (!url) return err(url.error());
      auto reload = admit_hub_gateway(**gateways, call.window, *hub, *url, hub_gateways_file());
      if (!reload) return err(reload.error());
      return Json(*reload);
    }
    case Command::TrayHasHost: {
      // Asked by the page before it says that closing the window keeps the program in the tray: only
      // true while a tray host shows the icon (a closed window then hides; without one it quits).
      auto* tray = app.tray();
      return Json(tray != nullptr && tray->has_host());
    }
    case Command::BubbleSetLayout: {
      auto layout = read_string(args, name, "layout");
      if (!layout) return err(layout.error());
      auto done = areas.bubble_set_layout(app, *layout);
      if (!done) return err(done.error());
      return Json(nullptr);
    }
    default:
      return err(not_found_text(name));  // an async command never comes here
  }
}

Result<Json> run_async(Command id, shell::App& app, const shell::CommandCall& call, const OtherAreas& areas) {
  const Json& args = call.args;
  const std::string& name = call.name;
  switch (id) {
    case Command::PickFolder:
      return offered_to_page(files::pick_folder(app, [&](const std::string& workspace) {
        areas.apply_workspace_to_service(workspace, app.runtime().stop_token());
      }));
    case Command::PickFolderPath:
      return offered_to_page(files::pick_folder_path(app));
    case Command::SaveDownloadFile: {
      auto file_name = read_string(args, name, "name");
      if (!file_name) return err(file_name.error());
      auto base64 = read_string(args, name, "base64");
      if (!base64) return err(base64.error());
      auto saved = files::save_download_file(app, *file_name, *base64);
      if (!saved) return err(saved.error());
      return optional_text(*saved);
    }
    case Command::ClipboardPaths: {
      auto paths = files::clipboard_paths(app);
      files::offered_paths().offer(paths, files::steady_now());
      return Json(std::move(paths));
    }
    case Command::ScanLocalPaths: {
      auto paths = read_string_list(args, name, "paths");
      if (!paths) return err(paths.error());
      return record(files::scan_local_paths(*paths, files::offered_paths(), files::paste_allow_list()));
    }
    case Command::ReadLocalFile: {
      auto path = read_string(args, name, "path");
      if (!path) return err(path.error());
      auto content = files::read_local_file(*path, files::paste_allow_list());
      if (!content) return err(content.error());
      return Json(std::move(*content));
    }
    case Command::ResetNodeData: {
      auto server = read_state<app::NodeProcessState>(app, "server", name);
      if (!server) return err(server.error());
      auto info = areas.reset_node_data(**server, app.runtime().stop_token());
      if (!info) return err(info.error());
      // The page that asked reloads itself once it has answered; the others load again now, so they too
      // start from the node's new address and keys.
      app.post_to_main([&app, caller = call.window] {
        for (const char* label : {"main", "bubble"})
          if (auto* w = app.window(label); w && caller != label) w->reload();
      });
      return record(*info);
    }
    case Command::GetLocalNode: {
      auto server = read_state<app::NodeProcessState>(app, "server", name);
      if (!server) return err(server.error());
      auto start = read_optional_json(args, "start");
      auto info = areas.get_local_node(**server, !start || !start->is_boolean() || start->get<bool>(),
                                       app.runtime().stop_token());
      if (!info) return err(info.error());
      return record(*info);
    }
    case Command::CheckForUpdate:
      return areas.check_for_update(app);
    case Command::DownloadUpdate:
    case Command::InstallUpdate: {
      auto pending = read_state<app::PendingUpdateState>(app, "pending", name);
      if (!pending) return err(pending.error());
      return id == Command::DownloadUpdate ? areas.download_update(app, **pending)
                                           : areas.install_update(app, **pending);
    }
    default:
      return err(not_found_text(name));  // a sync command never comes here
  }
}

// A body that throws (out of memory, a library's exception) answers an error instead of leaving the
// page's promise pending or ending the process from a worker thread.
template <class Run>
Result<Json> guarded(Run&& run) {
  try {
    return run();
  } catch (const std::exception& e) {
    return err(std::string("internal error: ") + e.what());
  } catch (...) {
    return err("internal error");
  }
}

}  // namespace

void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond) {
  handle_invoke(app, call, std::move(respond), other_areas());
}

void handle_invoke(shell::App& app, const shell::CommandCall& call, shell::Responder respond, const OtherAreas& areas) {
  auto id = find_command(call.name);
  if (!id) {
    respond(err(not_found_text(call.name)));
    return;
  }
  if (spec(*id).mode == Mode::Sync) {
    respond(guarded([&] { return run_sync(*id, app, call, areas); }));
    return;
  }
  // Nothing waits for or counts these tasks; each answers its own call when its body is done. Every one
  // of them may block (dialogs, file walks, downloads, the node), so each gets a blocking thread of the
  // run time: any number run at once and a long one never holds back another. Quitting sets the run
  // time's stop, which the long waits observe.
  app.runtime().spawn_blocking([&app, &areas, id = *id, call, respond = std::move(respond)] {
    respond(guarded([&] { return run_async(id, app, call, areas); }));
  });
}

}  // namespace vy::commands
