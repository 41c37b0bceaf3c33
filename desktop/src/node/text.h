// Text helpers of the supervisor: paths as UTF-8 text, lossy decoding of what other programs send, and the
// quoted form in which paths appear in log lines and error texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/utf8.h"

namespace vy::node {

// Bytes and paths as UTF-8 text, read lossily.
inline std::string lossy_utf8(std::string_view bytes) { return vy::utf8_lossy(bytes); }
using vy::path_text;
// UTF-8 text as a path.
std::filesystem::path text_path(std::string_view text);

// The path in double quotes with backslash escapes, as log lines and error texts show paths.
std::string quoted(const std::filesystem::path& path);

// ASCII white space removed at both ends.
std::string_view trim(std::string_view text);
std::string ascii_lower(std::string_view text);

// Whether `path` is `base` or lies below it, compared component by component (without touching the
// file system; "." components and repeated separators do not count).
bool path_within(const std::filesystem::path& path, const std::filesystem::path& base);
// The same place by that comparison.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Where the path really is: made absolute, with links and "." / ".." resolved as far as it exists.
std::filesystem::path real_path(const std::filesystem::path& path);

// The node's own small files (keys, port, service definition) are never larger than this.
inline constexpr std::size_t kMaxNodeFileBytes = 1 << 20;

// The whole file as bytes, or nothing when it cannot be read, is not a regular file (a link, a FIFO, a
// device, a folder) or is larger than kMaxNodeFileBytes.
bool read_file(const std::filesystem::path& path, std::string& out);

}  // namespace vy::node
