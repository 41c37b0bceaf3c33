/*
 * Reads the process environment through the Env interface, from one shared stateless object.
 */
#include <cstdlib>

#include "os/env.h"

namespace vy::os {

namespace {

class SystemEnv final : public Env {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    // A value that is not valid UTF-8 reads as unset here, although present() still returns true
    // for it.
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

}  // namespace vy::os
