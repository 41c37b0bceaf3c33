#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace vy::shell {
namespace {

constexpr std::string_view kApp = "vyagent://localhost";
using V = NavigationVerdict;

TEST(Navigation, TheWindowsStayOnTheApp) {
  struct Case {
    NavigationRequest request;
    V verdict;
  } cases[] = {
      {{"vyagent://localhost/index.html"}, V::Allow},
      {{"vyagent://localhost"}, V::Allow},
      {{"vyagent://localhost#/workspace"}, V::Allow},
      {{"vyagent://localhost.evil/index.html"}, V::Refuse},  // a prefix is not the origin
      {{"vyagent://other/index.html"}, V::Refuse},
      // A file dropped on the page: the engine would open it in place of the app.
      {{"file:///home/u/notes.txt"}, V::Refuse},
      {{"FILE:///etc/passwd"}, V::Refuse},
      // A script's location change or a form post to another origin.
      {{"https://evil.example/?k=secret"}, V::Refuse},
      {{"http://127.0.0.1:8787/"}, V::Refuse},
      {{"javascript:alert(1)"}, V::Refuse},
      {{"ftp://host/x"}, V::Refuse},
      {{"no-scheme"}, V::Refuse},
      // A link the user clicked goes to the system browser, whatever its letter case.
      {{"https://docs.example/page", false, true}, V::OpenInBrowser},
      {{"HTTP://docs.example/", false, true}, V::OpenInBrowser},
      {{"mailto:a@example.com", false, true}, V::OpenInBrowser},
      {{"file:///etc/passwd", false, true}, V::Refuse},
      {{"vyagent://localhost/index.html#/x", false, true}, V::Allow},
      // Frame-local documents of the page itself.
      {{"about:blank"}, V::Allow},
      {{"about:srcdoc"}, V::Allow},
      {{"blob:vyagent://localhost/0b1c"}, V::Allow},
      {{"data:text/html,<p>x</p>"}, V::Allow},
      // A previewed page's own address (its frame and its policy keep it apart), and nothing like it.
      {{"vyagent://preview/0123456789abcdef0123456789abcdef"}, V::Allow},
      {{"vyagent://preview.evil/x"}, V::Refuse},
      {{"vyagent://preview/0123", true, false}, V::Refuse},
      // New windows: web addresses to the browser, nothing else anywhere.
      {{"https://docs.example/", true, false}, V::OpenInBrowser},
      {{"vyagent://localhost/index.html", true, true}, V::Refuse},
      {{"about:blank", true, false}, V::Refuse},
      {{"file:///tmp/x", true, true}, V::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.request, kApp), c.verdict)
        << c.request.url << " new_window=" << c.request.new_window << " clicked=" << c.request.link_clicked;
}

}  // namespace
}  // namespace vy::shell
