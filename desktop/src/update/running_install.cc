#include "update/running_install.h"

#include "app/locations.h"
#include "app/quote.h"

namespace vy::update {
namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
  for (size_t len = 1; len <= 4 && i + len <= s.size(); ++len)
    if (os::is_valid_utf8(s.substr(i, len))) return len;
  return 0;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t len = utf8_sequence(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

std::string path_text(const fs::path& path) {
  std::u8string raw = path.u8string();
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

RunningInstall running_install(const os::Env& env) {
  return RunningInstall{app::current_exe_path(), app::current_exe_dir(), app::find_legacy_installs(env)};
}

std::string debug_form(const std::optional<fs::path>& folder) {
  if (!folder) return "None";
  return "Some(" + app::quote_literal(path_text(*folder)) + ")";
}

}  // namespace vy::update
