// The application context: everything about the program fixed when it is built (identity, version,
// updater settings, the permission set of the shell's built-in commands, the embedded web files, the
// window icon and the page-side API script). Built once at start-up, immutable afterwards.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "config/catalogue.h"
#include "config/permissions.h"
#include "core/result.h"

namespace vy::config {

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  auto operator<=>(const SemVer&) const = default;
};

struct PackageInfo {
  std::string name;          // "VeyraAI助手"
  std::string version;       // "0.3.25"
  SemVer semver;             // the version, parsed
  std::string authors;       // the maker's company name
  std::string description;
  std::string package_name;  // "vyagent-desktop"
};

struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // straight alpha, rows from the top
};

struct AppContext {
  nlohmann::ordered_json config;  // product name, version, identifier, plugins.updater, ...
  PackageInfo package;
  std::string identifier;  // "com.vyagent.desktop"
  std::string company;     // the maker's company name (tray tooltip)
  std::string copyright;   // the maker's notice (tray "copyright" item)
  PermissionSet permissions;
  std::shared_ptr<const Catalogue> web_files;
  Icon window_icon;
  std::span<const std::uint8_t> tray_icon_png;  // 32x32 RGBA PNG
  // The script every page of the app's origin receives before its own (main world, top frame), defining
  // the page-side API object `window.__VY_SHELL__`. Its calls are events of the window, "__vyShellCall"
  // with the detail {id, cmd, args}, answered by "__vyShellReply" with {id, ok: true, value} or
  // {id, ok: false, error}, or by "__vyShellText:<id>" with a text; native events reach it as
  // `window.__VY_SHELL__.__dispatch(name, payload)`.
  std::string page_api_script;
};

// Assembles the context around the catalogue the start-up hands in. Reads no file and no environment:
// every value is a constant of the program. Fails only when the catalogue is missing or memory runs out.
Result<std::shared_ptr<const AppContext>> build_app_context(std::shared_ptr<const Catalogue> web_files);

}  // namespace vy::config
