// Folders the program empties or copies (the node's data folder, the runtime copy, the update cache),
// judged without following any link. The C++ library's symlink_status follows a Windows junction (it is
// stat there), so deleting a folder that holds a junction would empty the junction's target and a copy would
// take in whatever it points to: the judgement is the system's own, entry by entry.
#pragma once

#include <filesystem>
#include <system_error>

#include "core/result.h"

namespace vy::os {

enum class EntryKind {
  Missing,
  Folder,  // a real folder, never a link to one
  File,    // a regular file
  // A symbolic link or, on Windows, a reparse point whose tag names another place (a junction, a mount
  // point), whatever it points to. Other reparse points (cloud placeholders) are files and folders.
  Link,
  Other,  // a FIFO, a socket, a device
};

// What stands at `path` itself; the system's error when it cannot be read (a missing entry is no error).
Result<EntryKind> entry_kind(const std::filesystem::path& path);

// Deletes `path`: a link itself (never what it points to), a folder with everything below it (never
// descending through a link), anything else itself. A missing entry is no error.
std::error_code remove_tree(const std::filesystem::path& path);

// Makes at `to` (where nothing stands) a link with the same target as the link at `from`: a symbolic link
// on POSIX; on Windows the same reparse point (a junction stays a junction).
std::error_code copy_link(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vy::os
