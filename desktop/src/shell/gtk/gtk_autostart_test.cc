/*
 * Pins down the autostart entry from its quoted Exec argument to the file on disk. The second test
 * points XDG_CONFIG_HOME at a folder named after this process before its first call, since the
 * folder is looked up on each call, and builds its expected Exec line with the quoting function
 * the first test checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "os/process_info.h"
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntryExec, QuotesAndEscapesOneArgument) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Quoting runs first, then the value escapes: the backslash in /x\y becomes two, then four,
  // while a newline is untouched by quoting and becomes \n once.
  const Case cases[] = {
      {"/opt/vyagent/vyagent", R"("/opt/vyagent/vyagent")"},
      {"/home/a b/VeyraAI助手", R"("/home/a b/VeyraAI助手")"},
      {R"(/x/"q")", R"("/x/\\"q\\"")"},
      {"/x/$HOME`id`", R"("/x/\\$HOME\\`id\\`")"},
      {R"(/x\y)", R"("/x\\\\y")"},
      {"/x/100%", R"("/x/100%%")"},
      {"/x/a\nb", R"("/x/a\nb")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(desktop_entry_exec_argument(c.in), c.want);
  }
}

TEST(XdgAutostart, WritesChecksAndRemovesTheEntry) {
  fs::path config = fs::path(::testing::TempDir()) / ("vy-autostart-" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  auto autostart = make_autostart("com.vyagent.desktop", "VeyraAI助手");
  fs::path entry = config / "autostart" / "com.vyagent.desktop.desktop";

  // The fallback is the opposite of the expected answer, so an error fails the check too.
  EXPECT_EQ(autostart->is_enabled().value_or(true), false);
  ASSERT_TRUE(autostart->enable().ok());
  EXPECT_EQ(autostart->is_enabled().value_or(false), true);
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[Desktop Entry]\nType=Application\nName=VeyraAI助手\nExec=" +
                            desktop_entry_exec_argument(os::current_exe()->string()) +
                            "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  ASSERT_TRUE(autostart->enable().ok());  // rewriting is fine
  ASSERT_TRUE(autostart->disable().ok());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(autostart->disable().ok());  // already gone
  fs::remove_all(config);
}

}  // namespace
}  // namespace vy::shell::gtk
