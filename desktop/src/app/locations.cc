/*
 * Finds the program's outside files by trying candidates in a fixed order and falling back to a
 * default, so a caller gets an answer even when nothing is installed. The public functions gather
 * what the process knows (the recorded resource folder, the executable's path) and pass it to the
 * _from variants, which decide from their arguments, the environment and the file system. The
 * recorded resource folder is the one piece of shared state; a sidecar lookup made before it is
 * set skips that candidate.
 */
#include "app/locations.h"

#include "core/build_paths.h"
#include "core/utf8.h"
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <system_error>

#include "os/process_info.h"

namespace vy::app {
namespace fs = std::filesystem;

namespace {

// Set once, then only read: the flag publishes the value to readers on other threads.
std::once_flag resource_once;
fs::path resource_value;
std::atomic<bool> resource_set{false};

// An entry that cannot be examined counts as absent, as does a link whose target is gone; nothing
// is thrown.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);  // follows links
}

// Only the node program decides. A folder that has it but lacks the script is still chosen, and
// the search goes no further.
std::optional<Sidecar> sidecar_in(const fs::path& folder) {
  if (!entry_exists(folder / kNodeProgram)) return std::nullopt;
  return Sidecar{folder / kNodeProgram, folder / "dist" / "server" / "index.js"};
}


// Path components as a path comparison by component sees them: "a//b/" and "a/./b" are both a, b.
std::vector<fs::path> components(const fs::path& p) {
  // ".." is kept as a component and links are not resolved, so the comparison is of spelling, not
  // of the folders themselves.
  std::vector<fs::path> out;
  for (const auto& c : p)
    if (!c.empty() && c != ".") out.push_back(c);
  return out;
}

std::string trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

void set_sidecar_resource_dir(const fs::path& dir) {
  std::call_once(resource_once, [&] {
    resource_value = dir;
    resource_set.store(true, std::memory_order_release);
  });
}

std::optional<fs::path> sidecar_resource_dir() {
  // Acquire pairs with the release store in the setter: a reader that sees true also sees the
  // finished path.
  if (!resource_set.load(std::memory_order_acquire)) return std::nullopt;
  return resource_value;
}

fs::path development_server_entry() {
  // The ".." parts stay in the returned path, and nothing checks that the script exists.
  return fs::path(build_paths::kNativeSourceDir) / ".." / ".." / "server" / "dist" / "index.js";
}

Sidecar resolve_sidecar(const os::Env& env) {
  return resolve_sidecar_from(env, sidecar_resource_dir(), os::current_exe());
}

Sidecar resolve_sidecar_from(const os::Env& env, const std::optional<fs::path>& resource_dir,
                             const std::optional<fs::path>& exe_path) {
  auto entry = env.get("VYAGENT_SERVER_ENTRY");
  auto node = env.get("VYAGENT_NODE_BIN");
  // One variable alone does not win here: it would pair a chosen node with a script from
  // elsewhere. It is used only after the folder search fails.
  if (entry && node) return Sidecar{utf8_to_path(*node), utf8_to_path(*entry)};

  if (resource_dir)
    if (auto found = sidecar_in(*resource_dir / "sidecar")) return *found;
  // For /app/bin/vyagent the candidates are /app/bin/sidecar, then /app/Resources/sidecar.
  if (exe_path && exe_path->has_parent_path()) {
    fs::path dir = exe_path->parent_path();
    if (auto found = sidecar_in(dir / "sidecar")) return *found;
    // A root folder is its own parent, so there is no level above it to look in.
    if (dir.has_parent_path() && dir.parent_path() != dir)
      if (auto found = sidecar_in(dir.parent_path() / "Resources" / "sidecar")) return *found;
  }
  return Sidecar{node ? utf8_to_path(*node) : fs::path(kNodeProgram),
                 entry ? utf8_to_path(*entry) : development_server_entry()};
}

fs::path resolve_workspace_dir(const std::optional<std::string>& preference, const os::Env& env) {
  // Blanks are not trimmed: "  " is a preference and is returned as it stands.
  if (preference && !preference->empty()) return utf8_to_path(*preference);
  auto home = env.get("HOME");
  if (!home) home = env.get("USERPROFILE");
  fs::path dir = utf8_to_path(home.value_or(".")) / "VYAgent";
  std::error_code ec;
  // A failure is dropped and the path returned all the same, so callers cannot take the folder's
  // existence for granted.
  fs::create_directories(dir, ec);
  return dir;
}

std::optional<fs::path> current_exe_dir() {
  auto exe = os::current_exe();
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

std::string current_exe_path() {
  auto exe = os::current_exe();
  return exe ? path_text(*exe) : std::string();
}

std::vector<fs::path> find_legacy_installs(const os::Env& env) {
  return find_legacy_installs_from(env, current_exe_dir());
}

std::vector<fs::path> find_legacy_installs_from(const os::Env& env, const std::optional<fs::path>& exe_dir) {
  if (!env.present("LOCALAPPDATA")) return {};
  auto base = env.get("LOCALAPPDATA");
  if (!base) return {};  // present, but its bytes cannot name a folder through this interface
  fs::path candidate = utf8_to_path(*base) / "VYAgent";
  if (!entry_exists(candidate)) return {};
  // Comparing components keeps a doubled or trailing slash from making the program's own folder
  // look like an older installation.
  if (exe_dir && components(candidate) == components(*exe_dir)) return {};
  return {candidate};
}

std::optional<std::string> webview2_browser_args(const os::Env& env) {
  auto value = env.get("VYAGENT_WEBVIEW2_ARGS");
  if (!value) return std::string(kDefaultBrowserArgs);
  std::string trimmed = trim(*value);
  std::string lower = trimmed;
  // The lower-case copy serves the "off" test alone; the arguments are returned in their own case.
  // The unsigned parameter matters because tolower is undefined for negative char values.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (trimmed.empty() || lower == "off") return std::nullopt;
  return trimmed;
}

}  // namespace vy::app
