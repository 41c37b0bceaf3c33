/*
 * Checks the node's file helpers against real files in a temporary folder, and the environment
 * lookups against a map instead of the process's own variables. Most tests run a table of inputs
 * through one function, rewriting the same file for each row, so a row must not depend on what the
 * previous one left. The reads of a missing file come before the first write, while the folder is
 * still empty.
 */
#include "node/node_files.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "node/testing/fakes.h"

namespace vy::node {
namespace {

using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

TEST(NodeHome, FollowsAppdataThenProfileThenHome) {
  struct Case {
    os::MapEnv env;
    fs::path home;
  };
  // Each row leaves out or spoils the sources that would win over the expected one. The APPDATA
  // value with byte 0xff is not valid UTF-8 and has to count as unset, so the profile is used.
  const Case cases[] = {
      {{{"APPDATA", "/r/appdata"}, {"USERPROFILE", "/u/p"}}, "/r/appdata/vyagent"},
      {{{"USERPROFILE", "/u/p"}, {"HOME", "/h"}}, "/u/p/AppData/Roaming/vyagent"},
      {{{"APPDATA", "bad\xff"}, {"USERPROFILE", "/u/p"}}, "/u/p/AppData/Roaming/vyagent"},
      {{{"HOME", "/h"}}, "/h/.config/vyagent"},
      {{}, "./vyagent"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_node_home(c.env), c.home);
}

TEST(ServiceDefinition, WritesCompactJsonInFieldOrder) {
  app::test_support::TempDir dir;
  // Filled by position: definition, data_dir, log, port. The runtime folder does not exist yet, so
  // the write must create it.
  NodeServiceState s{dir.path() / "runtime" / "service.json", "C:\\Users\\a \"b\"\\vyagent", "/d/node.log", 8788};
  ASSERT_TRUE(write_service_definition(s));
  EXPECT_EQ(read_text(s.definition), R"({"dataDir":"C:\\Users\\a \"b\"\\vyagent","log":"/d/node.log","port":8788})");
}

TEST(ServiceDefinition, ReadOverDefaults) {
  app::test_support::TempDir dir;
  fs::path home = dir.path();
  struct Case {
    const char* name;
    // nullopt means no file is written at all, unlike a file with bad text.
    std::optional<std::string> file;
    fs::path data, log;
    uint16_t port;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, home, home / "node.log", 8787},
      {"not JSON", "{nope", home, home / "node.log", 8787},
      {"port only", R"({"port":8788})", home, home / "node.log", 8788},
      {"all members", R"({"dataDir":"/d","log":"/d/x.log","port":9000})", "/d", "/d/x.log", 9000},
      {"port keeps its low 16 bits", R"({"port":65537})", home, home / "node.log", 1},
      {"wrong types ignored", R"({"port":"8790","dataDir":5,"log":null})", home, home / "node.log", 8787},
      {"negative and fractional ports ignored", R"({"port":-1})", home, home / "node.log", 8787},
      {"fraction ignored", R"({"port":8790.5})", home, home / "node.log", 8787},
  };
  for (const auto& c : cases) {
    // Without this the file of the previous row would still be there for a row that writes none.
    fs::remove_all(home / "runtime");
    if (c.file) write_text(home / "runtime" / "service.json", *c.file);
    auto s = read_service_definition(home);
    EXPECT_EQ(s.definition, home / "runtime" / "service.json") << c.name;
    EXPECT_EQ(s.data_dir, c.data) << c.name;
    EXPECT_EQ(s.log, c.log) << c.name;
    EXPECT_EQ(s.port, c.port) << c.name;
  }
}

TEST(NodeFiles, ServerPort) {
  app::test_support::TempDir dir;
  struct Case {
    std::string text;
    std::optional<uint16_t> port;
  };
  // "1234567" stops after five digits, "70000" is five digits but above 65535, and "port: 80 90"
  // joins its digits across the blank. Zero is returned as a port, not as an absent one.
  const Case cases[] = {{"8790\n", 8790},   {"1234567", 12345},  {"70000", std::nullopt}, {"port: 80 90", 8090},
                        {"", std::nullopt}, {"x", std::nullopt}, {"65535", 65535},        {"0", 0}};
  EXPECT_FALSE(read_server_port(dir.path()));
  for (const auto& c : cases) {
    write_text(dir.path() / "server-port", c.text);
    EXPECT_EQ(read_server_port(dir.path()), c.port) << c.text;
  }
}

TEST(NodeFiles, AdminKey) {
  app::test_support::TempDir dir;
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  // The array fails the object test before any lookup, and the last text lacks its closing brace,
  // so it does not parse although the key is readable in it.
  const Case cases[] = {{R"({"apiKey":" k "})", " k "},
                        {R"({"apiKey":""})", std::nullopt},
                        {R"({"apiKey":5})", std::nullopt},
                        {R"(["apiKey"])", std::nullopt},
                        {R"({"apiKey":"k")", std::nullopt}};
  EXPECT_FALSE(read_admin_key(dir.path()));
  for (const auto& c : cases) {
    write_text(dir.path() / "admin.json", c.text);
    EXPECT_EQ(read_admin_key(dir.path()), c.key) << c.text;
  }
}

TEST(NodeFiles, TenantKeyFromTheFirstUsableConfig) {
  app::test_support::TempDir dir;
  EXPECT_FALSE(read_tenant_api_key(dir.path()));
  // Neither a nor b gives a key, so the search has to go on past an empty key and a broken file.
  // Only c ever has one, which keeps the result independent of the order in which the system lists
  // the folders.
  write_text(dir.path() / "tenants" / "a" / "config.json", R"({"apiKey":""})");
  write_text(dir.path() / "tenants" / "b" / "config.json", "broken");
  EXPECT_FALSE(read_tenant_api_key(dir.path()));
  write_text(dir.path() / "tenants" / "c" / "config.json", R"({"apiKey":"tk"})");
  EXPECT_EQ(read_tenant_api_key(dir.path()), "tk");
}

TEST(NodeFiles, TenantKeyFileIsTrimmed) {
  app::test_support::TempDir dir;
  EXPECT_FALSE(read_tenant_key_file(dir.path()));
  // Blank text trims to nothing and counts as no key.
  write_text(dir.path() / "tenant.key", " \n ");
  EXPECT_FALSE(read_tenant_key_file(dir.path()));
  write_text(dir.path() / "tenant.key", "abc\r\n");
  EXPECT_EQ(read_tenant_key_file(dir.path()), "abc");
}

TEST(NodeFiles, AdminKeyFromEnvironment) {
  // The blank stays: unlike tenant.key, the variable is taken as it is.
  EXPECT_EQ(admin_key_from_env(os::MapEnv{{"ADMIN_API_KEY", " k"}}), " k");
  EXPECT_FALSE(admin_key_from_env(os::MapEnv{{"ADMIN_API_KEY", ""}}));
  EXPECT_FALSE(admin_key_from_env(os::MapEnv{}));
}

TEST(NodeFiles, GeneratedKeysAreTwoVersion4Uuids) {
  std::set<std::string> seen;
  // Twelve digits are bytes 0 to 5, the 4 is the high half of byte 6, three digits finish bytes 6
  // and 7, [89ab] is the high half of byte 8, and fifteen digits are the rest: 32 in all.
  const std::regex uuid4("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  for (int i = 0; i < 50; ++i) {
    std::string key = generate_node_key().value();
    // Stops the test on a wrong length, since substr(32) throws on a shorter string.
    ASSERT_EQ(key.size(), 64u);
    EXPECT_TRUE(std::regex_match(key.substr(0, 32), uuid4)) << key;
    EXPECT_TRUE(std::regex_match(key.substr(32), uuid4)) << key;
    seen.insert(key);
  }
  // A set drops duplicates, so 50 entries mean that no key came twice.
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace vy::node
