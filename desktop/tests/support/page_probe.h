// The real web app with a probe script loaded after its entry script, for tests of the real program: the
// probe clicks like a user and reports through a test-only "report" command. Also the watchdog that ends
// a run whose probe never reports, so a missing element fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "config/catalogue.h"
#include "shell/shell.h"
#include "support/test_catalogue.h"

namespace vy::test_support {

// JavaScript the probes share: `until(what, test, ms)` polls until `test()` answers something truthy, or
// throws naming `what`; `click(el)` clicks like a user.
inline constexpr const char* kProbePrelude = R"JS(
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, test, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = test();
    if (v) return v;
    if (Date.now() > end) throw new Error('never: ' + what);
    await sleep(50);
  }
}
function click(el) {
  el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
}
)JS";

// Every file of the embedded web app, with index.html loading `probe` (as /assets/<name>.js) after it.
inline void add_app_with_probe(TestCatalogue& pages, const std::string& name, const std::string& probe) {
  auto real = config::embedded_catalogue();
  auto index = real->get("/index.html");
  ASSERT_TRUE(index.has_value()) << "the web app is not embedded";
  for (const auto& file : real->entries()) {
    if (file.key == "/index.html") continue;
    auto text = real->get(file.key);
    ASSERT_TRUE(text.has_value()) << file.key;
    pages.add(std::string(file.key), *text);
  }
  const std::string tag = "<script type=\"module\" src=\"./assets/" + name + ".js\"></script>";
  std::string page(*index);
  auto at = page.find("</head>");
  page = at == std::string::npos ? page + tag : page.insert(at, tag);
  pages.add("/index.html", page).add("/assets/" + name + ".js", std::string(kProbePrelude) + probe);
}

// Ends the program with exit code 2 after `limit`, setting `timed_out`.
inline void start_watchdog(shell::App& app, std::atomic<bool>& timed_out,
                           std::chrono::seconds limit = std::chrono::seconds(90)) {
  app.runtime().after(limit, [&app, &timed_out] {
    app.post_to_main([&app, &timed_out] {
      timed_out = true;
      app.exit(2);
    });
  });
}

}  // namespace vy::test_support
