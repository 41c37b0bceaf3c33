// The platform this program is built for, as constants: the few choices the subsystems make by name or
// by path syntax rather than by behaviour read them here, so compile-time switches stay in this folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace vy::os {

// The system's and the processor's names as release manifests spell them ("linux", "x86_64").
#if defined(_WIN32)
inline constexpr std::string_view kTargetSystem = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kTargetSystem = "darwin";
#else
inline constexpr std::string_view kTargetSystem = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kTargetArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kTargetArch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
inline constexpr std::string_view kTargetArch = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kTargetArch = "armv7";
#else
inline constexpr std::string_view kTargetArch = "unknown";
#endif

// Windows paths use drive letters and accept "\" as well as "/" between names.
inline constexpr bool kWindowsPaths = std::filesystem::path::preferred_separator == '\\';

// Whether `c` separates names in a path here ('/' everywhere, '\' too on Windows); for narrow and wide text.
template <typename Char>
constexpr bool is_path_separator(Char c) {
  return c == Char('/') || (kWindowsPaths && c == Char('\\'));
}

// A name that is only a drive ("C:"), which names no file or folder of its own.
constexpr bool is_drive_only(std::string_view name) { return kWindowsPaths && name.size() == 2 && name[1] == ':'; }

// What program files' names end with (".exe" on Windows).
inline constexpr std::string_view kExecutableSuffix = kWindowsPaths ? ".exe" : "";

}  // namespace vy::os
