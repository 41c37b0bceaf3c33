// A private world for one test of the real program: its own home, state, runtime and config folders, and no
// local node to be found, so nothing a developer has installed or left behind can change what it sees.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vy::test_support {

inline std::filesystem::path private_world(const std::string& name) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (auto sub : {"home", "state", "run", "config"}) fs::create_directories(root / sub);
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("VYAGENT_STATE_DIR", (root / "state").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("VYAGENT_NODE_BIN", (root / "missing" / "node").c_str(), 1);
  ::setenv("VYAGENT_SERVER_ENTRY", (root / "missing" / "index.js").c_str(), 1);
  return root;
}

// Removes a world once its scene is over. The web engine's helper processes end a moment after the program
// and may still write their storage below it, so a removal that meets a new file is no failure of the scene:
// the folder lies in the test's temporary folder.
inline void discard_world(const std::filesystem::path& root) {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace vy::test_support
