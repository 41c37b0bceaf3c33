// The file paths on the system clipboard (what the user copied in the file manager).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/process.h"
#include "shell/shell.h"

namespace vy::files {

// The clipboard's file list as the shell reads it (through PowerShell on Windows), in clipboard order; empty when it
// holds no files or cannot be read. Blocks the calling worker until the main thread has answered; never call it on the
// main thread.
std::vector<std::string> clipboard_paths(shell::App& app);

// Windows has no clipboard reader in the shell; there a hidden PowerShell prints the file-drop list.
// The command line, without a console window (CREATE_NO_WINDOW).
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;
std::vector<std::string> clipboard_argv();
// Its output read as UTF-8 (bad bytes as U+FFFD), one path per line: a CR before the LF dropped, each line
// trimmed of white space, empty lines left out.
std::vector<std::string> parse_clipboard_output(std::string_view output);
// Runs the program hidden and reads its standard output; the exit status and standard error are not
// looked at. A program that cannot be started gives the empty list.
std::vector<std::string> clipboard_paths_from_powershell(os::ProcessRunner& runner);

}  // namespace vy::files
