/*
 * Reads the file paths on the clipboard, either by asking the shell or by running PowerShell and
 * parsing what it prints. Both routes give a list without empty entries, and a failure on either
 * gives an empty list, which a caller cannot tell from a clipboard without files. The parser
 * repairs the output to valid UTF-8 first, because the trimming below it steps by whole
 * characters.
 */
#include "files/clipboard.h"

#include "files/path_text.h"
#include "files/rendezvous.h"
#include "os/capabilities.h"

namespace vy::files {

std::vector<std::string> clipboard_paths(shell::App& app) {
  if (os::reads_clipboard_files_through_powershell()) return clipboard_paths_from_powershell(os::system_process_runner());
  // The request takes the sending end and this thread then waits for the answer; no answer counts
  // as no files.
  Rendezvous<std::vector<std::string>> answer;
  app.clipboard_files(answer.sender());
  auto paths = answer.wait().value_or(std::vector<std::string>{});
  std::erase_if(paths, [](const std::string& p) { return p.empty(); });
  return paths;
}

// The Windows Forms clipboard needs a single-threaded apartment, hence -Sta. The output encoding
// is set before anything is printed, so names outside the console code page arrive as UTF-8.
std::vector<std::string> clipboard_argv() {
  return {"powershell",
          "-NoProfile",
          "-NonInteractive",
          "-Sta",
          "-Command",
          "Add-Type -AssemblyName System.Windows.Forms; [Console]::OutputEncoding = [Text.Encoding]::UTF8; "
          "[System.Windows.Forms.Clipboard]::GetFileDropList() | ForEach-Object { $_ }"};
}

namespace {

// Unicode white space (the White_Space property), as UTF-8.
std::size_t white_space_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // substr is clipped at the end of the text, so a sequence that does not fit compares unequal.
  auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF") ||
      starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
    return 3;
  // U+2000 to U+200A.
  if (starts("\xE2\x80") && i + 2 < s.size()) {
    unsigned char last = static_cast<unsigned char>(s[i + 2]);
    if (last >= 0x80 && last <= 0x8A) return 3;
  }
  return 0;
}

// Byte length of the UTF-8 character that ends just before `end`.
std::size_t last_char_start(std::string_view s, std::size_t end) {
  // Needs end above 0. Continuation bytes are stepped over until the byte that begins the
  // character.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = white_space_length(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = last_char_start(s, end);
    // The white space must fill the character exactly: E3 80 80 is found at its first byte with
    // length 3 and is cut whole.
    if (start < begin || white_space_length(s, start) != end - start) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::vector<std::string> parse_clipboard_output(std::string_view output) {
  // The views below point into this string, so it has to outlive the loop; each kept line is
  // copied out.
  std::string text = utf8_lossy(output);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

std::vector<std::string> clipboard_paths_from_powershell(os::ProcessRunner& runner) {
  auto out = runner.run(clipboard_argv(), os::Console::Hidden);
  if (!out) return {};
  return parse_clipboard_output(out->out);
}

}  // namespace vy::files
