/*
 * Checks the PowerShell command line, the splitting of its output into paths, and both ways of
 * getting a list: from a recorded fake process and from the fake shell. The last two tests run
 * Rendezvous with real threads, covering the two ways a wait can end, by an answer or by the loss
 * of every sender.
 */
#include "files/clipboard.h"

#include <gtest/gtest.h>

#include <thread>

#include "files/rendezvous.h"
#include "os/fake/fake_process.h"
#include "shell/fake/fake_shell.h"

namespace vy::files {
namespace {

TEST(Clipboard, PowerShellCommandLine) {
  auto argv = clipboard_argv();
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + 5),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Sta", "-Command"}));
  // The whole script is one argument. It switches the output encoding before printing, because the
  // parser reads the bytes as UTF-8.
  EXPECT_EQ(argv[5],
            "Add-Type -AssemblyName System.Windows.Forms; [Console]::OutputEncoding = [Text.Encoding]::UTF8; "
            "[System.Windows.Forms.Clipboard]::GetFileDropList() | ForEach-Object { $_ }");
  EXPECT_EQ(kCreateNoWindow, 0x08000000u);
}

TEST(Clipboard, OutputIsOnePathPerTrimmedLine) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"\r\n\r\n   \n", {}},
      {"C:\\a.txt\r\nC:\\b c\\d.txt\r\n", {"C:\\a.txt", "C:\\b c\\d.txt"}},
      {"  C:\\x  \n\tC:\\y", {"C:\\x", "C:\\y"}},
      {"\xE3\x80\x80"
       "C:\\全角空格\xE3\x80\x80\n",
       {"C:\\全角空格"}},  // U+3000 is white space too
      {"C:\\bad\xFF.txt\n", {"C:\\bad\xEF\xBF\xBD.txt"}},
      {"\xC2\xA0\xE2\x80\x8A", {}},
  };
  // The lone byte FF becomes EF BF BD, which is U+FFFD in UTF-8. The last case holds only U+00A0
  // and U+200A, both white space, so its line trims to nothing and is left out.
  for (const auto& [out, expected] : cases) EXPECT_EQ(parse_clipboard_output(out), expected) << out;
}

TEST(Clipboard, ReadsPowerShellHiddenAndIgnoresItsStatus) {
  os::fake::RecordingRunner runner;
  EXPECT_TRUE(clipboard_paths_from_powershell(runner).empty());  // not installed
  // Status 1 and a warning on standard error must not cost the path that was printed.
  runner.on({"powershell"}, 1, "C:\\a.txt\r\n", "some warning");
  EXPECT_EQ(clipboard_paths_from_powershell(runner), (std::vector<std::string>{"C:\\a.txt"}));
  ASSERT_FALSE(runner.runs().empty());
  EXPECT_EQ(runner.runs().back().argv, clipboard_argv());
  EXPECT_EQ(runner.runs().back().console, os::Console::Hidden);
}

TEST(Clipboard, ReadsTheShellsFileList) {
  shell::fake::FakeApp app(std::make_shared<config::AppContext>(), nullptr);
  EXPECT_TRUE(clipboard_paths(app).empty());
  app.clipboard = {"/home/u/a.txt", "", "/home/u/b"};
  EXPECT_EQ(clipboard_paths(app), (std::vector<std::string>{"/home/u/a.txt", "/home/u/b"}));
}

TEST(Rendezvous, WaitsForAnAnswerFromAnotherThread) {
  Rendezvous<int> r;
  auto send = r.sender();
  std::thread main_thread([send] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send(7);
    send(8);  // only the first answer counts
  });
  EXPECT_EQ(r.wait(), 7);
  main_thread.join();
}

TEST(Rendezvous, ADroppedCallbackClosesTheChannel) {
  Rendezvous<int> r;
  {
    // Both copies die with this block; the wait ends only because no sender is left.
    auto send = r.sender();
    auto copy = send;
  }
  EXPECT_EQ(r.wait(), std::nullopt);

  Rendezvous<int> later;
  // Here the last sender is cleared on another thread, possibly while the wait is already under
  // way.
  std::thread t([send = later.sender()]() mutable { send = nullptr; });
  EXPECT_EQ(later.wait(), std::nullopt);
  t.join();
}

}  // namespace
}  // namespace vy::files
