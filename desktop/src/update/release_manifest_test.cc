/*
 * Tests the manifest reader on plain strings, with 0.3.25 as the running version, then runs
 * ManifestUpdater against a loopback HTTP server to cover the way from the configured endpoint to
 * the answer. Most inputs come from `manifest`, a valid document whose version and extra keys
 * vary. Most error texts are compared in full, so a changed wording has to be changed here too.
 */
#include "update/release_manifest.h"

#include <gtest/gtest.h>

#include "update/test_http_server.h"
#include "update/updater.h"

namespace vy::update {
namespace {

// `rest` lands between the closed platforms object and the last brace, so it has to start with a
// comma, as in `, "notes": 5`.
std::string manifest(const std::string& version, const std::string& rest = "") {
  return R"({"version": ")" + version + R"(", "pub_date": "2026-03-01T08:00:00Z", "platforms": {
      "linux-x86_64": {"url": "https://example.invalid/pkg", "signature": "c2ln"}})" + rest + "}";
}

TEST(ReleaseManifest, OffersOnlyANewerReleaseWithThisPlatformsEntry) {
  const std::vector<std::string> keys = {"linux-x86_64"};
  struct Case {
    std::string name, text;
    enum { none, release, missing, error } expect;
    std::string detail;  // the version offered, or the error text
  };
  // Versions compare part by part: 0.2.99 is below 0.3.25 although 99 is above 25, and
  // 0.3.26-beta.1 is above it. The older manifest without platforms shows that the comparison
  // comes before the platform lookup.
  const std::vector<Case> cases = {
      {"newer", manifest("0.3.26"), Case::release, "0.3.26"},
      {"newer with a v", manifest("v0.4.0"), Case::release, "v0.4.0"},
      {"newer pre-release", manifest("0.3.26-beta.1"), Case::release, "0.3.26-beta.1"},
      {"same", manifest("0.3.25"), Case::none, ""},
      {"older", manifest("0.2.99"), Case::none, ""},
      {"older without platforms", R"({"version": "0.3.1"})", Case::none, ""},
      {"no entry for this platform",
       R"({"version": "0.3.26", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})", Case::missing,
       "the release manifest has no entry for the platform linux-x86_64"},
      {"not JSON", "<html>", Case::error, "更新清单无效：not JSON"},
      {"not an object", "[1]", Case::error, "更新清单无效：not a JSON object"},
      {"no version", R"({"platforms": {}})", Case::error, "更新清单无效：`version` is missing or not a text"},
      {"version not a number", manifest("latest"), Case::error, "更新清单无效：`version` \"latest\" is not a version number"},
      {"version naming a path", manifest("0.3.26+/../../../etc/x"), Case::error,
       "更新清单无效：`version` \"0.3.26+/../../../etc/x\" holds characters a version may not hold"},
      {"notes not text", manifest("0.3.26", R"(, "notes": 5)"), Case::error, "更新清单无效：`notes` is not a text"},
      {"entry without signature", R"({"version": "0.3.26", "platforms": {"linux-x86_64": {"url": "u"}}})",
       Case::error, "更新清单无效：the entry linux-x86_64 has no `signature` text"},
  };
  for (const auto& c : cases) {
    auto answer = read_release_manifest(c.text, "0.3.25", keys);
    if (c.expect == Case::error) {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(answer.error(), c.detail) << c.name;
      // An error holds no value, so the checks below, which dereference the answer, must not be
      // reached.
      continue;
    }
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    if (c.expect == Case::none) {
      EXPECT_TRUE(std::holds_alternative<NoUpdate>(*answer)) << c.name;
    }
    if (c.expect == Case::missing) {
      auto* missing = std::get_if<MissingPlatformEntry>(&*answer);
      // Stops the test instead of dereferencing null when another alternative came back.
      ASSERT_NE(missing, nullptr) << c.name;
      EXPECT_EQ(missing->keys, keys);
      EXPECT_EQ(missing->message, c.detail);
    }
    if (c.expect == Case::release) {
      auto* release = std::get_if<Release>(&*answer);
      ASSERT_NE(release, nullptr) << c.name;
      EXPECT_EQ(release->version, c.detail);
      EXPECT_EQ(release->url, "https://example.invalid/pkg");
      EXPECT_EQ(release->signature, "c2ln");
      EXPECT_EQ(release->pub_date, "2026-03-01T08:00:00Z");
    }
  }
}

TEST(ReleaseManifest, NotesAreOptional) {
  auto with = read_release_manifest(manifest("0.3.26", R"(, "notes": "修复")"), "0.3.25", {"linux-x86_64"});
  EXPECT_EQ(std::get<Release>(*with).notes, "修复");
  // A missing key and an explicit null have to give the same nullopt, neither an empty text nor an
  // error.
  for (const char* rest : {"", R"(, "notes": null)"}) {
    auto without = read_release_manifest(manifest("0.3.26", rest), "0.3.25", {"linux-x86_64"});
    EXPECT_EQ(std::get<Release>(*without).notes, std::nullopt);
  }
}

nlohmann::ordered_json config_with_endpoint(const std::string& endpoint) {
  // The short pubkey is enough here: these tests read the manifest and verify no package.
  return {{"plugins", {{"updater", {{"endpoints", {endpoint}}, {"pubkey", "k"}}}}}};
}

TEST(ManifestUpdater, FetchesTheConfiguredManifest) {
  testing::TestHttpServer server;
  // The updater is given no platform keys here, so the entry uses platform_key() to match the
  // system the test is built for.
  std::string text = R"({"version": "0.3.26", "notes": "n", "platforms": {")" + platform_key() +
                     R"(": {"url": "https://example.invalid/p", "signature": "s"}}})";
  server.serve("/downloads/vyagent/desktop/latest.json", text);
  HttpOptions http{.user_agent = user_agent("0.3.25")};
  ManifestUpdater updater(config_with_endpoint(server.url("/downloads/vyagent/desktop/latest.json")), "0.3.25",
                          http, nullptr);
  auto answer = updater.check();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(std::get<Release>(*answer).version, "0.3.26");
  EXPECT_EQ(server.requests().at(0).user_agent, "VYAgent-Desktop/0.3.25");

  ManifestUpdater missing_file(config_with_endpoint(server.url("/nothing.json")), "0.3.25", http, nullptr);
  // The test server sends "Whatever" as its reason phrase, so "Not Found" has to come from the
  // client side.
  EXPECT_EQ(missing_file.check().error(), "检查更新失败：HTTP 404 Not Found");

  // The updater can still be constructed without endpoints; the problem appears as the error of
  // check().
  ManifestUpdater no_endpoint(nlohmann::ordered_json{{"plugins", {{"updater", {{"pubkey", "k"}}}}}}, "0.3.25", http,
                              nullptr);
  EXPECT_EQ(no_endpoint.check().error(), "更新配置缺少发布地址（plugins.updater.endpoints）");

  // An endpoint that is no HTTP address has to fail like a failed request. Only the start of the
  // text is compared, which leaves the reason after it free to vary.
  ManifestUpdater refused(config_with_endpoint("file:///etc/passwd"), "0.3.25", http, nullptr);
  EXPECT_TRUE(refused.check().error().starts_with("检查更新失败：")) << refused.check().error();
}

}  // namespace
}  // namespace vy::update
