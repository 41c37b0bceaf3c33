/*
 * Checks the redirect rules of the HTTP client, first as the plain answers of allowed_protocols,
 * then with real transfers against a local test server. The transfers write into a CollectingSink,
 * whose status and body show what reached the caller.
 */
#include "update/http_client.h"

#include <gtest/gtest.h>

#include "update/test_http_server.h"

namespace vy::update {
namespace {

using testing::TestHttpServer;

// Accepts everything, so an error in a test does not come from the sink. A status still at 0 means
// no head was delivered.
class CollectingSink final : public HttpSink {
 public:
  bool on_head(const HttpHead& h) override {
    status = h.status;
    return true;
  }
  bool on_body(std::span<const std::uint8_t> chunk) override {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  }
  long status = 0;
  std::string body;
};

// An https address keeps to https through every redirect: a manifest asked for over TLS is never handed
// to plain http on the way. Other addresses may use either.
TEST(HttpClient, AnHttpsAddressIsNeverFollowedToPlainHttp) {
  struct Case {
    const char* url;
    // Strings rather than pointers, so that EXPECT_EQ compares the text and not the addresses.
    std::string first, redirects;
  };
  for (const auto& c : {
           Case{"https://update.vyagent.com/latest.json", "https", "https"},
           Case{"HTTPS://update.vyagent.com/latest.json", "https", "https"},
           Case{"http://127.0.0.1:8080/latest.json", "http,https", "http,https"},
           Case{"update.vyagent.com/latest.json", "http,https", "http,https"},
       }) {
    auto allowed = allowed_protocols(c.url);
    EXPECT_EQ(allowed.first, c.first) << c.url;
    EXPECT_EQ(allowed.redirects, c.redirects) << c.url;
  }
}

TEST(HttpClient, FollowsRedirectsWithinTheAllowedSchemesOnly) {
  TestHttpServer server;
  server.serve("/latest.json", "{}");
  // The sink must see only the end of this redirect: status 200 and the body "{}", nothing of the
  // 3xx answer.
  server.misbehave("/old.json", {.redirect_to = server.url("/latest.json")});
  server.misbehave("/elsewhere.json", {.redirect_to = "file:///etc/passwd"});
  HttpOptions options{.user_agent = "VYAgent-Desktop/0.3.25"};

  CollectingSink followed;
  auto ok = http_get(server.url("/old.json"), {}, options, followed);
  EXPECT_FALSE(ok.error) << *ok.error;
  EXPECT_EQ(followed.status, 200);
  EXPECT_EQ(followed.body, "{}");

  CollectingSink refused;
  // The server answers, but its redirect names a file address, so the transfer must end in an
  // error with no local content delivered.
  auto bad = http_get(server.url("/elsewhere.json"), {}, options, refused);
  ASSERT_TRUE(bad.error);
  EXPECT_TRUE(refused.body.empty());
}

}  // namespace
}  // namespace vy::update
