// Paths and bytes shown as text: what is not valid UTF-8 becomes U+FFFD, one per broken sequence.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vy::files {

// Valid UTF-8 stays as it is; each maximal run of bytes that cannot start or continue a character is
// replaced by one U+FFFD (the usual lossy reading).
std::string utf8_lossy(std::string_view bytes);

std::string path_text(const std::filesystem::path& path);

// The system's description of an error number, as "<text> (os error <n>)".
std::string os_error_text(int error_number);

}  // namespace vy::files
