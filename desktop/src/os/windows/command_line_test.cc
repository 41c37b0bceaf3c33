#include "os/windows/command_line.h"

#include <gtest/gtest.h>

#include "os/windows/wide.h"

// After windows.h, which it relies on.
#include <shellapi.h>

namespace vy::os::windows {
namespace {

// What the child's C run time makes of the command line.
std::vector<std::string> split(const std::wstring& line) {
  int count = 0;
  wchar_t** raw = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(narrow(raw[i]));
  ::LocalFree(raw);
  return out;
}

TEST(CommandLine, QuotesOnlyWhereNeededAndSplitsBackExactly) {
  struct Case {
    std::vector<std::string> argv;
    std::wstring line;
  };
  const Case cases[] = {
      {{"schtasks", "/Query", "/TN", "VYAgentNode"}, L"\"schtasks\" /Query /TN VYAgentNode"},
      {{"C:\\Program Files\\node.exe", "a b", ""}, L"\"C:\\Program Files\\node.exe\" \"a b\" \"\""},
      // Backslashes are literal except before a quote, and before the closing quote of a quoted argument.
      {{"p", "C:\\dir\\", "C:\\my dir\\", "a\\\\b"}, L"\"p\" C:\\dir\\ \"C:\\my dir\\\\\" a\\\\b"},
      {{"p", "say \"hi\"", "x\\\"y"}, L"\"p\" \"say \\\"hi\\\"\" \"x\\\\\\\"y\""},
      {{"p", "tab\there", "line\nbreak"}, L"\"p\" \"tab\there\" \"line\nbreak\""},
      {{"p", "中文 ü", "é"}, L"\"p\" \"中文 ü\" é"},
      // The scheduled task's action, one argument with quoted paths inside.
      {{"schtasks", "/TR", "wscript.exe //B \"C:\\Users\\A B\\vyagent.vbs\" serve --data-dir \"C:\\Users\\A B\""},
       L"\"schtasks\" /TR \"wscript.exe //B \\\"C:\\Users\\A B\\vyagent.vbs\\\" serve --data-dir \\\"C:\\Users\\A "
       L"B\\\"\""},
  };
  for (const auto& c : cases) {
    auto line = command_line(c.argv);
    ASSERT_TRUE(line) << line.error();
    EXPECT_EQ(*line, c.line);
    EXPECT_EQ(split(*line), c.argv);
  }
}

TEST(CommandLine, RefusesWhatACommandLineCannotCarry) {
  EXPECT_FALSE(command_line({}));
  EXPECT_FALSE(command_line({"p", std::string("a\0b", 3)}));
  EXPECT_FALSE(command_line({"p\"q"}));
}

}  // namespace
}  // namespace vy::os::windows
