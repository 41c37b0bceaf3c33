// Reading a whole file that someone else may have planted or swapped: the state folder, a pasted path.
// A plain open() would follow a link out of the folder, block for ever on a FIFO, or read /dev/zero until
// memory runs out; this reader refuses all three and caps the size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace vy::os {

// Why read_regular_file refused, for callers whose answer depends on the cause.
struct ReadRefusal {
  enum class Kind {
    missing,      // nothing there (or a folder above it is missing or not a folder)
    cannot_open,  // there, but the system refused to open it
    link,         // the last component is a symbolic link
    not_regular,  // a folder, FIFO, socket or device
    too_large,    // more than the allowed bytes
    read_error,   // opened, but reading failed
  };
  Kind kind = Kind::cannot_open;
  int error_number = 0;  // the system's error, for missing, cannot_open and read_error
};

// The whole content of `path` when it is a regular file of at most `max_bytes` bytes. The last component is
// never followed when it is a link and the open never blocks (a FIFO or device is refused after opening,
// from the descriptor, so a file swapped after some earlier check is still judged by what was opened). The
// error message names the path and the reason; `refusal`, when given, receives the cause.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                      ReadRefusal* refusal = nullptr);

}  // namespace vy::os
