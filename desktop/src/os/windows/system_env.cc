#include "os/env.h"
#include "os/windows/wide.h"

namespace vy::os {

namespace {

// Read through the wide calls: the C library's narrow environment is in the ANSI code page, which loses
// every character outside it (a user name in Chinese, say).
class SystemEnv final : public Env {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    auto value = read(name);
    if (!value) return std::nullopt;
    std::string text = windows::narrow(*value);
    // A lone surrogate cannot be UTF-8: such a value counts as unset, as an invalid byte sequence does
    // elsewhere.
    if (text.find("\xEF\xBF\xBD") != std::string::npos && value->find(L'\xFFFD') == std::wstring::npos) {
      return std::nullopt;
    }
    return text;
  }
  bool present(const std::string& name) const override { return read(name).has_value(); }

 private:
  static std::optional<std::wstring> read(const std::string& name) {
    std::wstring wname = windows::widen(name);
    std::wstring value(256, L'\0');
    for (;;) {
      ::SetLastError(ERROR_SUCCESS);
      DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();  // present and empty
      }
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.resize(n);  // n counts the terminator when the buffer was too small
    }
  }
};

}  // namespace

const Env& system_env() {
  static const SystemEnv env;
  return env;
}

}  // namespace vy::os
