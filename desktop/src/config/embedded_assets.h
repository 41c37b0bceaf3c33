// Files of desktop/config carried into the program as bytes at build time (see tools/embed.cmake).
#pragma once

#include <cstdint>
#include <span>

namespace vy::config {

// icons/32x32.png: the tray icon.
extern const std::span<const std::uint8_t> kTrayIconPng;
// page_api.js: the page-side API object of the shell.
extern const std::span<const std::uint8_t> kPageApiScript;
// The minisign public key file that update packages are verified against (updater.pub unless the build
// names another one).
extern const std::span<const std::uint8_t> kUpdaterPublicKey;

}  // namespace vy::config
