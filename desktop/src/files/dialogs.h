// The folder picker and the save dialog. Each runs on the main thread (the shell puts it there) while the
// calling worker waits; a cancelled dialog, or one whose answer never comes, gives no path.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace vy::files {

// Lets the user choose the workspace folder: stores it as the `workspace` preference, hands it to
// `apply_workspace` (which may take seconds) and answers it once that has returned. Nothing is stored
// when the dialog is cancelled.
std::optional<std::string> pick_folder(shell::App& app, const std::function<void(const std::string&)>& apply_workspace);

// Any folder; only answers its path.
std::optional<std::string> pick_folder_path(shell::App& app);

// Decodes `base64` first (a bad character fails before any dialog opens), asks where to save with `name`
// as the suggested file name, and writes the bytes there, replacing what was there. Answers the path, or
// nothing when cancelled; fails with "非法的 base64 字符：{c}" or "写入失败：{system text}".
Result<std::optional<std::string>> save_download_file(shell::App& app, const std::string& name,
                                                      const std::string& base64);

}  // namespace vy::files
