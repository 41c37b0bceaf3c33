/*
 * Turns the shell's callback-style dialogs into plain blocking calls: each helper hands the shell
 * a sender and waits on the matching Rendezvous. The public functions then store, return or write
 * to the chosen path. A save decodes first, asks second and writes last.
 */
#include "files/dialogs.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/prefs.h"
#include "files/base64.h"
#include "os/c_file.h"
#include "files/path_text.h"
#include "files/rendezvous.h"
#include "files/save_name.h"

namespace vy::files {
namespace {

using PathAnswer = std::optional<std::string>;

PathAnswer wait_for_folder(shell::App& app) {
  Rendezvous<PathAnswer> answer;
  app.pick_folder(answer.sender());
  // The outer optional is empty when the sender was dropped, the inner one when the user
  // cancelled; both flatten to no path.
  return answer.wait().value_or(std::nullopt);
}

PathAnswer wait_for_save_path(shell::App& app, const std::string& name) {
  Rendezvous<PathAnswer> answer;
  app.save_file(name, answer.sender());
  return answer.wait().value_or(std::nullopt);
}

// An error number of 0 is reported as EIO, so the text does not describe a failure as success.
Error write_failed(int error_number) { return err("写入失败：" + os_error_text(error_number ? error_number : EIO)); }

Result<void> write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Cleared so that a stale value from an earlier call is not reported.
  errno = 0;
  auto file = os::open_c_file(utf8_to_path(path), "wb");
  if (!file) return write_failed(errno);
  // Empty content skips the write; opening with "wb" has already created or emptied the file.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return write_failed(errno);
  // Buffered data reaches the disk only here, so a full disk may show only now.
  errno = 0;
  // `release` gives up ownership first, otherwise the handle would be closed twice.
  if (std::fclose(file.release()) != 0) return write_failed(errno);
  return {};
}

}  // namespace

std::optional<std::string> pick_folder(shell::App& app,
                                       const std::function<void(const std::string&)>& apply_workspace) {
  auto chosen = wait_for_folder(app);
  if (!chosen) return std::nullopt;
  std::string path = utf8_lossy(*chosen);
  // Only `workspace` is changed, and it is stored before the slow hand-over below.
  app::update_desktop_prefs([&](app::DesktopPrefs& prefs) { prefs.workspace = path; });
  if (apply_workspace) apply_workspace(path);
  return path;
}

std::optional<std::string> pick_folder_path(shell::App& app) {
  auto chosen = wait_for_folder(app);
  if (!chosen) return std::nullopt;
  return utf8_lossy(*chosen);
}

Result<std::optional<std::string>> save_download_file(shell::App& app, const std::string& name,
                                                      const std::string& base64) {
  auto bytes = decode_download_base64(base64);
  if (!bytes) return err(bytes.error());
  auto chosen = wait_for_save_path(app, save_dialog_name(name));
  if (!chosen) return std::optional<std::string>{};
  // The file is opened by the dialog's own answer; only the returned text goes through
  // `utf8_lossy`.
  if (auto written = write_whole_file(*chosen, *bytes); !written) return err(written.error());
  return std::optional<std::string>(utf8_lossy(*chosen));
}

}  // namespace vy::files
