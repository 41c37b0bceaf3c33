/*
 * MapEnv lookup that hides invalid UTF-8 values, although present() still reports such variables.
 */
#include "os/env.h"

namespace vy::os {

std::optional<std::string> MapEnv::get(const std::string& name) const {
  auto it = vars_.find(name);
  if (it == vars_.end() || !is_valid_utf8(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace vy::os
