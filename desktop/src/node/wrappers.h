// The runtime copy the scheduled task runs: a private copy of the delivered sidecar folder in the data
// folder's "runtime", the two wrapper scripts that start it without a console window, and the stamp that
// tells which delivered files it was copied from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "node/deps.h"

namespace vy::node {

// "version|script|script mtime ns|script size|node|node mtime ns" of the delivered files; what cannot be
// read (or lies before 1970) is 0.
std::string runtime_stamp(std::string_view app_version, const std::filesystem::path& node,
                          const std::filesystem::path& script);

// vyagent.cmd: "@echo off", the eight `set "NAME=value"` lines, `cd /d` into the data folder and the node
// line appending to node.log; CRLF line ends. Every "%" in a value or path is doubled so that nothing is
// expanded by the batch interpreter. A value holding a double quote, CR, LF or NUL could end the quoted
// text and smuggle a command into a script that runs at every logon: such a text is refused.
Result<std::string> task_cmd_text(std::string_view workspace, const std::filesystem::path& data_dir,
                                  const std::filesystem::path& runtime_dir, std::string_view tenant_key);
// vyagent.vbs: runs vyagent.cmd beside it with its own arguments, hidden, and waits.
std::string task_vbs_text();

// Writes tenant.key (kept when it holds a key, else a new one), vyagent.cmd and vyagent.vbs.
Result<void> write_task_wrappers(const std::filesystem::path& runtime_dir, std::string_view workspace,
                                 const std::filesystem::path& data_dir);

// Copies the sidecar folder (the folder of `node`, which must hold `script`) into `runtime_dir`, writes
// the wrappers and the stamp.
Result<void> install_sidecar_runtime(const Deps& deps, std::string_view workspace, const std::filesystem::path& node,
                                     const std::filesystem::path& script, const std::filesystem::path& runtime_dir);

// Refuses text that would break out of a double-quoted field of a script or command line.
Result<void> check_quotable(std::string_view what, std::string_view text);

}  // namespace vy::node
