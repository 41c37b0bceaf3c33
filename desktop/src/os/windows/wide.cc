/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes into readable UTF-8
 * messages. Both conversions call the system twice, first to measure and then to fill a string of
 * that size; path_text and error_text build on narrow.
 */
#include "os/windows/wide.h"

namespace vy::os::windows {

std::wstring widen(std::string_view utf8) {
  // The system call rejects a length of 0, so empty text is answered here.
  if (utf8.empty()) return {};
  // The explicit length means no terminator is needed in the input or counted in n.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // Measured because lengths differ: a surrogate pair is two units but four bytes.
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string path_text(const std::filesystem::path& path) { return narrow(path.native()); }

std::string error_text(DWORD code) {
  // The system allocates the message and stores its address here, hence the cast of &buffer below;
  // LocalFree must release it.
  wchar_t* buffer = nullptr;
  DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Copied out before the buffer is freed; n is 0 when the system has no message for the code.
  std::string text = n ? narrow(std::wstring_view(buffer, n)) : std::string();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "system error";
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace vy::os::windows
