// A small Windows program the tests start in place of real ones: it reports how it was started (the raw
// command line, its arguments, its own path, folder, environment and console) and, copied under the name
// of a system tool such as schtasks.exe, stands in for that tool. Everything it reports is UTF-8.
//
//   probe [args...]          report on standard output; VY_PROBE_RECORD names a file the raw command line
//                            is appended to; VY_PROBE_STDERR is written to standard error; VY_PROBE_EXIT
//                            is the exit code
//   probe flood N            N bytes of "o" on standard output and N of "e" on standard error, interleaved
//   probe claim NAME EVENT   claims the single-instance mutex NAME, prints "first" or "second", then
//                            holds it until the event EVENT is set
//   probe parent             starts "probe sleep", prints its process id, then sleeps
//   probe sleep              sleeps for a minute
//   probe listen             listens on a free port of 127.0.0.1, prints the port, then sleeps (accepting none)
#include <winsock2.h>
#include <windows.h>

// After windows.h, which it relies on.
#include <shellapi.h>

#include <string>
#include <vector>

#include "os/windows/single_instance.h"
#include "os/windows/wide.h"

namespace {

using vy::os::windows::narrow;

void put(HANDLE stream, const std::string& text) {
  DWORD n = 0;
  WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}
void out(const std::string& text) { put(GetStdHandle(STD_OUTPUT_HANDLE), text); }

std::wstring env(const wchar_t* name, bool* present = nullptr) {
  wchar_t buffer[32768];
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  if (present) *present = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  return std::wstring(buffer, n);
}

int report(const std::vector<std::wstring>& args) {
  std::wstring line = GetCommandLineW();
  std::string text = "line=" + narrow(line) + "\n";
  for (std::size_t i = 1; i < args.size(); ++i) text += "arg=" + narrow(args[i]) + "\n";
  wchar_t path[32768];
  DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  text += "exe=" + narrow(std::wstring(path, n)) + "\n";
  n = GetCurrentDirectoryW(32768, path);
  text += "cwd=" + narrow(std::wstring(path, n)) + "\n";
  bool present = false;
  std::wstring value = env(L"VY_PROBE_VAR", &present);
  text += "env=" + (present ? narrow(value) : std::string("(unset)")) + "\n";
  text += std::string("console=") + (GetConsoleWindow() ? "window" : "none") + "\n";
  out(text);
  std::wstring record = env(L"VY_PROBE_RECORD");
  if (!record.empty()) {
    HANDLE f = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    put(f, narrow(line) + "\n");
    CloseHandle(f);
  }
  put(GetStdHandle(STD_ERROR_HANDLE), narrow(env(L"VY_PROBE_STDERR")));
  std::wstring code = env(L"VY_PROBE_EXIT");
  return code.empty() ? 0 : std::stoi(code);
}

int flood(std::size_t bytes) {
  std::string o(4096, 'o'), e(4096, 'e');
  for (std::size_t done = 0; done < bytes; done += 4096) {
    std::size_t n = std::min<std::size_t>(4096, bytes - done);
    put(GetStdHandle(STD_OUTPUT_HANDLE), o.substr(0, n));
    put(GetStdHandle(STD_ERROR_HANDLE), e.substr(0, n));
  }
  return 0;
}

int claim(const std::wstring& name, const std::wstring& event) {
  auto instance = vy::os::windows::SingleInstance::claim(narrow(name));
  if (!instance) {
    out("error " + instance.error() + "\n");
    return 2;
  }
  out(instance->first() ? "first\n" : "second\n");
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, event.c_str());
  if (release) WaitForSingleObject(release, 60000);
  return 0;
}

int parent(const std::wstring& self) {
  std::wstring line = L"\"" + self + L"\" sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi)) {
    return 3;
  }
  out(std::to_string(pi.dwProcessId) + "\n");
  Sleep(60000);
  return 0;
}

int listen_on_loopback() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 4;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 4;
  out(std::to_string(ntohs(a.sin_port)) + "\n");
  Sleep(60000);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args(raw, raw + count);
  LocalFree(raw);
  std::wstring mode = args.size() > 1 ? args[1] : L"";
  if (mode == L"flood" && args.size() > 2) return flood(std::stoul(args[2]));
  if (mode == L"claim" && args.size() > 3) return claim(args[2], args[3]);
  if (mode == L"listen") return listen_on_loopback();
  if (mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  if (mode == L"parent") {
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    return parent(std::wstring(path, n));
  }
  return report(args);
}
