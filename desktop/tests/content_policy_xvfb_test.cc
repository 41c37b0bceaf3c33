// The pages' content policies name only directives the web engine knows: a directive it does not know is
// ignored and warned about in the console at every load (for a preview's, at every preview). The real
// engine on a virtual display loads a page that carries, as meta elements (where the engine reads them
// when the document is built, and says so on the console), the policy the app's pages are served with for a
// node, a Hub and a gateway, the policy the shell serves previews with, and the one the web app writes into
// a previewed document. The console must hold no "Unrecognized Content-Security-Policy directive".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "config/content_policy.h"
#include "core/build_paths.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/preview_store.h"
#include "support/shell_run.h"
#include "support/test_catalogue.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// PREVIEW_CSP of the web app's preview, read from its source: the directives between its brackets.
std::string web_preview_policy() {
  std::string source = read_text(fs::path(build_paths::kPortalSrc) / "tools" / "html" / "previewPolicy.ts");
  std::smatch list;
  if (!std::regex_search(source, list, std::regex(R"(PREVIEW_CSP = \[([^\]]*)\])"))) return {};
  std::string policy, body = list[1];
  static const std::regex quoted(R"re("([^"\n]*)"|'([^'\n]*)')re");
  for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it)
    policy += (policy.empty() ? "" : "; ") + ((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  return policy;
}

std::string meta(const std::string& policy) {
  std::string escaped;
  for (char c : policy) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped + "\">\n";
}

TEST(ContentPolicyXvfb, TheEngineKnowsEveryDirectiveOfThePagesPolicies) {
  const std::string app_policy = config::content_security_policy(
      {{}, "http://127.0.0.1:8787", {"https://hub.example.org"}, {"wss://gw.example.net/gateway"},
       std::string(config::kPreviewFrameOrigin)});
  const std::string web_preview = web_preview_policy();
  ASSERT_NE(web_preview.find("default-src 'none'"), std::string::npos) << web_preview;
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\">\n" + meta(app_policy) +
                           meta(std::string(shell::kPreviewPolicy)) + meta(web_preview) +
                           "</head><body>policies</body></html>";
  test_support::TestCatalogue pages;
  pages.add("/index.html", page);
  auto context = config::build_app_context(pages.catalogue());
  ASSERT_TRUE(context.ok()) << context.error();

  // The web process writes the page's console on the standard error it inherits: a file, for this test.
  fs::path console = fs::path(::testing::TempDir()) / ("vy-policy-console-" + std::to_string(::getpid()) + ".txt");
  std::fflush(stderr);
  int saved = ::dup(2);
  FILE* sink = std::fopen(console.c_str(), "w");
  ASSERT_TRUE(sink);
  ::dup2(::fileno(sink), 2);
  ::setenv("VYAGENT_WEB_CONSOLE", "1", 1);

  auto shell = shell::gtk::make_gtk_shell({fs::path(::testing::TempDir()) / "vy-policy-web"});
  shell::Builder builder;
  builder.setup = [&](shell::App& app) -> Result<void> {
    shell::WindowSettings w;
    w.label = "main";
    w.page = "index.html";
    w.title = "policies";
    w.content_security_policy = app_policy;
    // The console lines of the page's parsing come before its load finishes; a moment more for them to
    // reach the file.
    w.on_page_load = [&app](shell::PageLoad l, const std::string&) {
      if (l == shell::PageLoad::Finished) app.runtime().after(std::chrono::seconds(1), [&app] { app.exit(0); });
    };
    auto created = app.create_window(std::move(w));
    if (!created) return err(created.error());
    return {};
  };
  auto run = test_support::run_until_exit(*shell, std::move(builder), *context);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::fclose(sink);
  ::unsetenv("VYAGENT_WEB_CONSOLE");

  ASSERT_TRUE(run.built.ok());
  ASSERT_FALSE(run.timed_out) << "the page never loaded";
  std::string lines = read_text(console);
  // The engine did read the policies (it reports what a meta element cannot carry)...
  EXPECT_NE(lines.find("CONSOLE"), std::string::npos) << lines;
  // ...and knew every directive in them.
  EXPECT_EQ(lines.find("Unrecognized Content-Security-Policy directive"), std::string::npos) << lines;
  fs::remove(console);
}

}  // namespace
}  // namespace vy
