// The 27 command names the pages may call, their execution mode, and the lookup by name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vy::commands {

enum class Command : std::uint8_t {
  DebugInfo,
  PickFolder,
  BubbleDrag,
  AppVersion,
  GetWorkspace,
  GetAutostart,
  SetAutostart,
  GetKeepAwake,
  SetKeepAwake,
  InstallUpdate,
  ClipboardPaths,
  ReadLocalFile,
  ResetNodeData,
  DownloadUpdate,
  PickFolderPath,
  ScanLocalPaths,
  BubbleOpenMain,
  NotifyAttention,
  CheckForUpdate,
  StartWindowDrag,
  BubbleSetLayout,
  SaveDownloadFile,
  ClearPendingUpdate,
  AttentionRequestPermission,
  GetLocalNode,
  AdmitHubGateway,
  TrayHasHost,
};

// Sync bodies run at once on the thread that delivers page calls (the main thread); async bodies run as a
// task on the run time and answer when they finish.
enum class Mode : std::uint8_t { Sync, Async };

struct CommandSpec {
  Command id;
  std::string_view name;
  Mode mode;
};

// In the order of `Command`.
inline constexpr std::array<CommandSpec, 27> kCommands{{
    {Command::DebugInfo, "debug_info", Mode::Sync},
    {Command::PickFolder, "pick_folder", Mode::Async},
    {Command::BubbleDrag, "bubble_drag", Mode::Sync},
    {Command::AppVersion, "app_version", Mode::Sync},
    {Command::GetWorkspace, "get_workspace", Mode::Sync},
    {Command::GetAutostart, "get_autostart", Mode::Sync},
    {Command::SetAutostart, "set_autostart", Mode::Sync},
    {Command::GetKeepAwake, "get_keep_awake", Mode::Sync},
    {Command::SetKeepAwake, "set_keep_awake", Mode::Sync},
    {Command::InstallUpdate, "install_update", Mode::Async},
    {Command::ClipboardPaths, "clipboard_paths", Mode::Async},
    {Command::ReadLocalFile, "read_local_file", Mode::Async},
    {Command::ResetNodeData, "reset_node_data", Mode::Async},
    {Command::DownloadUpdate, "download_update", Mode::Async},
    {Command::PickFolderPath, "pick_folder_path", Mode::Async},
    {Command::ScanLocalPaths, "scan_local_paths", Mode::Async},
    {Command::BubbleOpenMain, "bubble_open_main", Mode::Sync},
    {Command::NotifyAttention, "notify_attention", Mode::Sync},
    {Command::CheckForUpdate, "check_for_update", Mode::Async},
    {Command::StartWindowDrag, "start_window_drag", Mode::Sync},
    {Command::BubbleSetLayout, "bubble_set_layout", Mode::Sync},
    {Command::SaveDownloadFile, "save_download_file", Mode::Async},
    {Command::ClearPendingUpdate, "clear_pending_update", Mode::Sync},
    {Command::AttentionRequestPermission, "attention_request_permission", Mode::Sync},
    {Command::GetLocalNode, "get_local_node", Mode::Async},
    {Command::AdmitHubGateway, "admit_hub_gateway", Mode::Sync},
    {Command::TrayHasHost, "tray_has_host", Mode::Sync},
}};

inline constexpr const CommandSpec& spec(Command id) { return kCommands[static_cast<std::size_t>(id)]; }

// The command with exactly this name (bytes, case-sensitive), or nothing. Goes by length first, then
// compares the name with each command of that length: at most one comparison per candidate.
std::optional<Command> find_command(std::string_view name);

}  // namespace vy::commands
