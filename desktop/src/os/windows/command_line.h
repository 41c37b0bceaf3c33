// Windows passes a child one command-line string, which the child splits into arguments itself (by the
// C run time's rules, as CommandLineToArgvW does). Building that string is where arguments holding
// spaces, quotes or trailing backslashes get mangled, so it is done in one place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace vy::os::windows {

// The command line that the C run time's rules split back into exactly `argv` (UTF-8 in, UTF-16 out).
// The program is always quoted, so a path with spaces is never read as a program plus arguments; other
// arguments are quoted when empty or holding a space, tab, newline or quote. Fails on a NUL character, which
// a command line cannot carry, and on a program name holding a quote.
Result<std::wstring> command_line(const std::vector<std::string>& argv);

// Where a bare program name (no folder in it) is found: the folders of `path_variable` in order, then
// the system folder. A name without an extension gets ".exe". A name with a folder is taken as it is
// (with ".exe" added when it has no extension). Nothing when no such file exists. The current folder is
// never searched, so a program planted there is not started in place of a system tool.
std::optional<std::wstring> find_program(const std::string& program, const std::wstring& path_variable);

}  // namespace vy::os::windows
