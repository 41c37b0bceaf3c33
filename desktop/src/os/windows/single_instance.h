// One running copy per user session: the first copy creates a named mutex and keeps it for its lifetime;
// a later copy finds it already there. The system drops the mutex when its holder ends, crashed or not,
// so no stale lock can outlive the program.
#pragma once

#include <string>

#include "core/result.h"
#include "os/windows/wide.h"

namespace vy::os::windows {

class SingleInstance {
 public:
  // Creates or opens the mutex "Local\<name>" (this session's namespace). Fails only when the system
  // refuses both.
  static Result<SingleInstance> claim(const std::string& name);
  // Whether this process created the mutex: the first copy.
  bool first() const { return first_; }

 private:
  SingleInstance(Handle mutex, bool first) : mutex_(std::move(mutex)), first_(first) {}
  Handle mutex_;
  bool first_ = false;
};

}  // namespace vy::os::windows
