// What the Windows tests share: where the probe program is, fresh folders, and reading its report.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "os/file_tree.h"
#include "os/process.h"
#include "os/process_info.h"
#include "os/windows/wide.h"

namespace vy::wintest {

namespace fs = std::filesystem;

inline fs::path probe_exe() { return vy::os::current_exe()->parent_path() / "vy_probe.exe"; }

inline std::string utf8(const fs::path& p) { return vy::os::windows::path_text(p); }
inline fs::path from_utf8(const std::string& s) { return fs::path(vy::os::windows::widen(s)); }

// A fresh folder under the temporary folder, removed at the end. `name` may hold any characters.
struct Folder {
  fs::path path;
  explicit Folder(const std::string& name) {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() /
           from_utf8("vy-win-" + std::to_string(vy::os::current_pid()) + "-" + std::to_string(counter++) + "-" + name);
    fs::create_directories(path);
  }
  // Never through a junction a test made inside (the C++ library's remove_all would follow it here).
  ~Folder() { (void)vy::os::remove_tree(path); }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The probe's report: each key with its values in order ("arg" has one per argument).
inline std::map<std::string, std::vector<std::string>> parse_report(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  return out;
}

// Sets a variable of this process (and so of the children it starts) for the scope.
struct ScopedEnv {
  std::wstring name;
  std::wstring old;
  bool had = false;
  ScopedEnv(const std::string& n, const std::string& value) : name(vy::os::windows::widen(n)) {
    wchar_t buffer[32768];
    SetLastError(ERROR_SUCCESS);
    DWORD got = GetEnvironmentVariableW(name.c_str(), buffer, 32768);
    had = got > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old.assign(buffer, got);
    SetEnvironmentVariableW(name.c_str(), vy::os::windows::widen(value).c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name.c_str(), had ? old.c_str() : nullptr); }
};

}  // namespace vy::wintest
