// Files of desktop/config carried into the program as bytes at build time (see tools/embed.cmake).
#pragma once

#include <cstdint>
#include <span>

namespace vy::config {

// icons/32x32.png: the tray icon.
extern const std::span<const std::uint8_t> kTrayIconPng;
// page_api.js: the page-side API object of the shell.
extern const std::span<const std::uint8_t> kPageApiScript;
// The minisign public key file that update packages are verified against, as the build names it
// (VYAGENT_UPDATER_PUBKEY); empty when it names none.
extern const std::span<const std::uint8_t> kUpdaterPublicKey;

}  // namespace vy::config
