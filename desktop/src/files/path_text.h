// Paths and bytes shown as text: what is not valid UTF-8 becomes U+FFFD, one per broken sequence.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace vy::files {

using vy::path_text;
using vy::utf8_lossy;
using vy::utf8_to_path;

// The system's description of an error number, as "<text> (os error <n>)".
std::string os_error_text(int error_number);

}  // namespace vy::files
