#include "os/windows/single_instance.h"

namespace vy::os::windows {

Result<SingleInstance> SingleInstance::claim(const std::string& name) {
  // Creation and the existence check are one call, so two copies starting together cannot both be first.
  std::wstring full = L"Local\\" + widen(name);
  Handle mutex(::CreateMutexW(nullptr, FALSE, full.c_str()));
  if (!mutex) return err("cannot create the instance mutex " + name + ": " + last_error_text());
  bool first = ::GetLastError() != ERROR_ALREADY_EXISTS;
  return SingleInstance(std::move(mutex), first);
}

}  // namespace vy::os::windows
