// Environment variables behind an interface, so that every choice made from them can be tested with a
// table instead of the process environment.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/utf8.h"

namespace vy::os {

class Env {
 public:
  virtual ~Env() = default;
  // The value, or nothing when the variable is missing or its value is not valid UTF-8 (such a value
  // counts as unset everywhere the program reads the environment).
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  // Whether the variable exists at all, whatever its value.
  virtual bool present(const std::string& name) const = 0;
};

// The process environment.
const Env& system_env();

// A fixed set of variables, for tests. A value holding invalid UTF-8 behaves as in the real environment.
class MapEnv final : public Env {
 public:
  MapEnv() = default;
  MapEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) : vars_(vars) {}
  void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }
  void unset(const std::string& name) { vars_.erase(name); }
  std::optional<std::string> get(const std::string& name) const override;
  bool present(const std::string& name) const override { return vars_.count(name) != 0; }

 private:
  std::map<std::string, std::string> vars_;
};

using vy::is_valid_utf8;

}  // namespace vy::os
