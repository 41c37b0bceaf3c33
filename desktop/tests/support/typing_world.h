// What the typing test and the typing benchmark run the real program in: a private world, the stand-in local
// node, a git repository for the commit box, the pages with the probe, and the "xtest" command.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "support/page_probe.h"
#include "support/private_world.h"
#include "support/typing_scenes.h"
#include "support/xtest_command.h"

namespace vy::test_support {

// A repository with one commit and one changed file, as the commit box meets it in use.
inline std::filesystem::path make_typing_repo(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "notes.md") << "# Notes\n"; }
  const std::string git = "cd '" + dir.string() + "' && git -c user.name=T -c user.email=t@localhost ";
  std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m first").c_str());
  { std::ofstream(dir / "notes.md", std::ios::app) << "more\n"; }
  return dir;
}

// Every file of the web build in `dist`, with index.html loading `probe` after its own scripts.
inline void add_dist_with_probe(TestCatalogue& pages, const std::filesystem::path& dist, const std::string& name,
                                const std::string& probe) {
  auto read = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file() || e.path() == dist / "index.html") continue;
    pages.add("/" + std::filesystem::relative(e.path(), dist).generic_string(), read(e.path()));
  }
  std::string page = read(dist / "index.html");
  const std::string tag = "<script type=\"module\" src=\"./assets/" + name + ".js\"></script>";
  auto at = page.find("</head>");
  page = at == std::string::npos ? page + tag : page.insert(at, tag);
  pages.add("/index.html", page).add("/assets/" + name + ".js", std::string(kProbePrelude) + probe);
}

// Runs the real program against the stand-in node with `probe` (after the shared scenes) until the probe
// reports; `extra` takes the probe's own commands beside "xtest".
inline ProbeOutcome run_typing_probe(const std::string& name, const std::string& probe,
                                     std::chrono::seconds limit = kSceneHangCap, ProbeCommand extra = {}) {
  auto node_program = node::testing::find_node_program();
  if (!node_program) return {};
  std::filesystem::path root = private_world(name);
  node::testing::LiveSandbox box(*node_program);
  auto repo = make_typing_repo(root / "repo");

  TestCatalogue pages;
  const std::string script =
      "const REPO = " + shell::Json(repo.string()).dump() + ";\n" + kNodeCallScript + kTypingScenes + probe;
  // VY_PORTAL_DIST names a web build to measure in place of the embedded one (no relinking between tries).
  if (const char* dist = std::getenv("VY_PORTAL_DIST"))
    add_dist_with_probe(pages, dist, name, script);
  else
    add_app_with_probe(pages, name, script);
  app::SetupServices services;
  services.ensure_local_node = [&box](const std::string& workspace, std::stop_token) {
    return node::ensure_local_node(box.deps(), workspace);
  };
  auto xtest = xtest_command();
  auto commands = [&](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    return xtest(app, call, respond) || (extra && extra(app, call, respond));
  };
  auto outcome = run_with_probe(root / "web", pages, services, limit, commands);
  std::filesystem::remove_all(root);
  return outcome;
}

}  // namespace vy::test_support
