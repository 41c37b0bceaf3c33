#include "os/env.h"

#include <cstdlib>

namespace vy::os {

namespace {

class SystemEnv final : public Env {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    if (!v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
  }
  bool present(const std::string& name) const override { return std::getenv(name.c_str()) != nullptr; }
};

}  // namespace

const Env& system_env() {
  static const SystemEnv env;
  return env;
}

std::optional<std::string> MapEnv::get(const std::string& name) const {
  auto it = vars_.find(name);
  if (it == vars_.end() || !is_valid_utf8(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace vy::os
