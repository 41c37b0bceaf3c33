// The two halves of telling who holds the server end of a loopback connection on Windows, for the tests
// that check each against the real system.
#pragma once

#include <windows.h>

#include <string_view>

#include "core/result.h"

namespace vy::os::windows {

// Whether process `pid` runs as the user this process runs as (their tokens' user SIDs compared).
Result<bool> process_runs_as_this_user(DWORD pid);

// What TcpStream::peer_is_this_user answers when the table lists the connection but names no process for
// it (as wine does for every connection).
inline constexpr std::string_view kNoOwningProcess = "the system's TCP table names no process for the connection";

}  // namespace vy::os::windows
