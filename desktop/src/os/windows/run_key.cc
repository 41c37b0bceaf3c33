/*
 * Writes, deletes and reads one string value under the current user's Run key. Text is widened on
 * the way into the registry and narrowed on the way out. An absent value is no error when removing
 * or reading.
 */
#include "os/windows/run_key.h"

#include "os/windows/wide.h"

namespace vy::os::windows {
namespace {

Error failed(const char* what, LSTATUS status) {
  return err(std::string(what) + ": " + error_text(static_cast<DWORD>(status)));
}

}  // namespace

Result<void> set_run_at_login(const std::string& name, const std::string& command_line) {
  HKEY key = nullptr;
  // Opens the key, or creates it if absent, with no more than the right to set values.
  LSTATUS s = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (s != ERROR_SUCCESS) return failed("cannot open the Run key", s);
  std::wstring value = widen(command_line);
  // The size is in bytes and includes the terminator: a 5-character command gives (5 + 1) * 2 =
  // 12.
  s = ::RegSetValueExW(key, widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
  if (s != ERROR_SUCCESS) return failed("cannot write the Run entry", s);
  return {};
}

Result<void> remove_run_at_login(const std::string& name) {
  LSTATUS s = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, widen(name).c_str());
  if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND) return failed("cannot remove the Run entry", s);
  return {};
}

Result<std::optional<std::string>> run_at_login_command(const std::string& name) {
  std::wstring wname = widen(name);
  DWORD bytes = 0;
  // RRF_RT_REG_SZ: an entry of another type is not a command line we wrote; the call fails on it.
  LSTATUS s = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, wname.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
  for (;;) {
    if (s == ERROR_FILE_NOT_FOUND) return std::optional<std::string>();
    if (s != ERROR_SUCCESS) return failed("cannot read the Run entry", s);
    // One character more than the reported size: 12 bytes give 7 characters, so got starts at 14.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    s = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, wname.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &got);
    if (s == ERROR_MORE_DATA) {
      bytes = got;
      continue;  // it grew meanwhile
    }
    // Back to the top with s unchanged, where a value deleted since the size query yields nothing
    // and other errors are returned.
    if (s != ERROR_SUCCESS) continue;
    // Cuts the terminator and unused tail off.
    value.resize(wcsnlen(value.c_str(), value.size()));
    return std::optional<std::string>(narrow(value));
  }
}

}  // namespace vy::os::windows
