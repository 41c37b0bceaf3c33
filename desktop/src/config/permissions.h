// The permission set of the shell's built-in commands ("plugin:<area>|<command>"): which windows may call
// them and from which origin. The application's own commands are not governed by it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vy::config {

class PermissionSet {
 public:
  // Whether the built-in command `key` may be called by the window `label` from a page of the given kind
  // of origin (local: served from the app's own embedded files).
  bool allows(std::string_view key, std::string_view label, bool local_origin) const;
  // Number of permitted command keys.
  std::size_t size() const;
  // The permitted command keys, sorted.
  std::span<const std::string_view> keys() const;
  // The text a refused call fails with.
  static std::string refusal(std::string_view key);
  // Whether a command name belongs to the shell ("plugin:" prefix) and so is checked against this set;
  // every other name is one of the application's own commands.
  static bool is_builtin(std::string_view key);
};

}  // namespace vy::config
