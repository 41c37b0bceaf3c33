// C stdio files opened by path on every platform (Windows needs the wide-character call for names that are
// not in its code page), closed when the handle goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vy::files {

using CFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A path from text the shell handed over (UTF-8 on Windows, the system's bytes elsewhere).
inline std::filesystem::path path_from_text(const std::string& text) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
  return std::filesystem::path(text);
#endif
}

// `mode` as for fopen ("rb", "wb"). On failure the handle is empty and errno says why.
inline CFile open_c_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  wchar_t wide_mode[8] = {};
  for (int i = 0; i < 7 && mode[i]; ++i) wide_mode[i] = static_cast<wchar_t>(mode[i]);
  return CFile(::_wfopen(path.c_str(), wide_mode), &std::fclose);
#else
  return CFile(std::fopen(path.c_str(), mode), &std::fclose);
#endif
}

}  // namespace vy::files
