#include "app/startup/shell_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/temp_dir_for_tests.h"
#include "shell/instance/single_instance.h"

namespace vy::app {
namespace {

std::shared_ptr<const config::AppContext> context_named(const std::string& identifier) {
  auto c = std::make_shared<config::AppContext>();
  c->identifier = identifier;
  return c;
}

// A launch whose window module cannot be loaded fails its build with the loader's word, after the node's
// start was begun (the caller ends that start) and the work for the engine was done once it had begun.
TEST(ModuleShell, AModuleThatCannotBeLoadedFailsTheBuildByName) {
  test_support::TempDir dir;
  std::optional<std::string> began;
  bool prepared_after_start = false;
  auto shell =
      make_module_shell({dir.path() / "vyagent-gtk.so", {}, [&] { prepared_after_start = began.has_value(); }});
  shell::Builder builder;
  builder.first_instance = [&](const std::optional<std::string>& resource_dir) { began = resource_dir.value_or("?"); };
  auto built = shell->build(std::move(builder), context_named("com.vyagent.module-test"));
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("cannot load the window module " + (dir.path() / "vyagent-gtk.so").string()),
            std::string::npos)
      << built.error();
  EXPECT_EQ(began, dir.path().string());
  EXPECT_TRUE(prepared_after_start);
}

// A second launch hands itself to the running instance and ends: it starts no node, never loads the toolkit
// (the module here does not even exist) and never walks the engine's store.
TEST(ModuleShell, ASecondLaunchNeitherStartsTheNodeNorLoadsTheModule) {
  test_support::TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  const std::string id = "com.vyagent.module-test-" + std::to_string(::getpid());
  ASSERT_TRUE(shell::instance::claim_single_instance(id, [](const auto&, const auto&) {}));

  bool prepared = false;
  auto shell = make_module_shell({dir.path() / "missing.so", {}, [&] { prepared = true; }});
  shell::Builder builder;
  builder.plugin({shell::PluginKind::SingleInstance, [](shell::App&, const auto&, const auto&) {}});
  bool began = false;
  builder.first_instance = [&](const std::optional<std::string>&) { began = true; };
  auto built = shell->build(std::move(builder), context_named(id));
  EXPECT_TRUE(built) << built.error();
  EXPECT_FALSE(began);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(shell->run(nullptr), 0);
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace vy::app
