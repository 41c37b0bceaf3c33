// The name the save dialog suggests. The page's names come from the node (an archive's name, a viewed file's
// name, an export's title), and the dialog reads a path in its name field: "../x", "/abs/x" or "~/x" there
// would save, with one Enter, outside the folder the dialog shows.
#pragma once

#include <string>
#include <string_view>

namespace vy::files {

// What the dialog shows when nothing of the suggested name is left.
inline constexpr std::string_view kDefaultSaveName = "download";

// The last segment of `suggested` after "/" or "\", without a drive ("C:"), leading "~" or control
// characters; "." and ".." and an empty result give kDefaultSaveName.
std::string save_dialog_name(std::string_view suggested);

}  // namespace vy::files
