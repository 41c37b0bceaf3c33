/*
 * Covers the two halves of starting a program on Windows: quoting an argument list into one
 * command line, and finding the program's file. Quoting works on one argument at a time and holds
 * back each run of backslashes until the character after it shows how many to write. The search
 * tries candidate paths in order and answers the first that is an existing file. Neither half
 * calls the other, and both take UTF-8 and widen it first.
 */
#include "os/windows/command_line.h"

#include <windows.h>

#include "os/windows/wide.h"

namespace vy::os::windows {
namespace {

void append_quoted(std::wstring& out, const std::wstring& arg, bool always) {
  bool quote = always || arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring::npos;
  if (!quote) {
    out += arg;
    return;
  }
  out += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the quote itself escaped.
    if (c == L'"') {
      // For x\"y one backslash is pending, so 1 * 2 + 1 = 3 are written before the quote; the
      // child reads them back as one backslash and a literal quote.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote, so that it stays a closing quote.
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

// A dot counts only after the last separator: C:\a.b\tool has no extension, though its folder has
// a dot.
bool has_extension(const std::wstring& name) {
  auto dot = name.rfind(L'.');
  auto sep = name.find_last_of(L"\\/");
  return dot != std::wstring::npos && (sep == std::wstring::npos || dot > sep);
}

bool is_file(const std::wstring& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring join(std::wstring folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + name;
}

}  // namespace

Result<std::wstring> command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) return err("no program to run");
  std::wstring out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // The finished line is passed on as a NUL-terminated string, so an embedded NUL would cut off
    // everything after it.
    if (argv[i].find('\0') != std::string::npos) return err("an argument holds a NUL character");
    std::wstring arg = widen(argv[i]);
    // The run time reads the program name up to the next quote, with no escapes.
    if (i == 0 && arg.find(L'"') != std::wstring::npos) return err("the program name holds a quote");
    if (i) out += L' ';
    append_quoted(out, arg, i == 0);
  }
  return out;
}

std::optional<std::wstring> find_program(const std::string& program, const std::wstring& path_variable) {
  std::wstring name = widen(program);
  if (name.empty()) return std::nullopt;
  if (!has_extension(name)) name += L".exe";
  // The colon is included so that a drive-relative name such as C:tool is also taken as a path and
  // not searched for.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) {
    if (is_file(name)) return name;
    return std::nullopt;
  }
  std::size_t start = 0;
  // The last entry sets end to the size, so start becomes size + 1 and the loop stops; an empty
  // variable makes one pass that tries nothing.
  while (start <= path_variable.size()) {
    std::size_t end = path_variable.find(L';', start);
    if (end == std::wstring::npos) end = path_variable.size();
    std::wstring folder = path_variable.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
      folder = folder.substr(1, folder.size() - 2);
    // An empty entry would mean the current folder; it is skipped like any relative one.
    if (!folder.empty() && (folder.size() >= 2 && (folder[1] == L':' || (folder[0] == L'\\' && folder[1] == L'\\')))) {
      std::wstring candidate = join(folder, name);
      if (is_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  wchar_t system[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
  // On failure the call returns 0, and when the buffer is too small it returns the size needed, so
  // only a value between the two is a length to use.
  if (n > 0 && n < MAX_PATH) {
    std::wstring candidate = join(std::wstring(system, n), name);
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vy::os::windows
