/*
 * Checks the content policy from its parts to its whole: first the hashes of inline scripts, then
 * the reduction of addresses to origins, then the policy text built from both. The script and
 * address checks run over tables of input and wanted result; in the address tables an empty result
 * means the address is refused. The policy text is searched for exact fragments, or first split by
 * policy_directives into a JSON object. The last test compares hashes taken from the built page
 * files with those the embedded catalogue reports.
 */
#include "config/content_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/catalogue.h"
#include "core/build_paths.h"

namespace vy::config {
namespace {

using Strings = std::vector<std::string>;

TEST(ContentPolicy, InlineScriptsAreHashedAsTheBrowserReadsThem) {
  // Shared by the rows whose script text is exactly alert(1), so attributes, the case of the tag
  // or a quoted > must leave the hashed text unchanged.
  const std::string alert = "sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=";
  // The row's six characters CR LF a CR b LF become these five before hashing: the CR LF pair
  // gives one LF, the lone CR gives another, and the last LF stays.
  const std::string lines = "sha256-VFrdBa/c7HUah7N3AIuKqvlrWqf3bYrZRL7PWDFBxNI=";  // "\na\nb\n"
  // A closed script element with no text still yields a hash, whereas an unclosed one yields none.
  const std::string empty = "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
  struct Case {
    const char* name;
    std::string html;
    Strings want;
  } cases[] = {
      {"plain", "<head><script>alert(1)</script></head>", {alert}},
      {"attributes and upper case", "<SCRIPT id=\"a\" type='module'>alert(1)</Script >", {alert}},
      {"a file is not inline", "<script type=\"module\" crossorigin src=\"./assets/m.js\"></script>", {}},
      {"src in a value is no attribute", "<script data-x=\"src=y\">alert(1)</script>", {alert}},
      {"a > inside a quoted value", "<script data-x=\"a>b\">alert(1)</script>", {alert}},
      {"line breaks read as LF", "<script>\r\na\rb\n</script>", {lines}},
      {"empty", "<script></script>", {empty}},
      {"other tags", "<scripts>alert(1)</scripts><noscript>x</noscript>", {}},
      {"unclosed", "<script>alert(1)", {}},
      {"in order", "<script>alert(1)</script><p><script src=x></script><script></script>", {alert, empty}},
  };
  // Whole vectors are compared, so an extra hash, a missing one or a wrong order fails the row.
  for (const auto& c : cases) EXPECT_EQ(inline_script_hashes(c.html), c.want) << c.name;
}

TEST(ContentPolicy, OriginsAreTakenOnlyFromPlainWebAddresses) {
  struct Case {
    const char* url;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"HTTPS://Hub.Example.org/api?x#y", "https://hub.example.org"},
      {"wss://gw.example:9443/ws", "wss://gw.example:9443"},
      {"", ""},
      {"127.0.0.1:8787", ""},
      {"file:///etc", ""},
      {"javascript://x", ""},
      {"https://user:pw@host/", ""},
      {"https://host; script-src *", ""},  // would add a directive of its own
      {"https://'unsafe-eval'", ""},
      {"https:///path", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

TEST(ContentPolicy, AllowsTheAppsOwnScriptsAndNamedConnectionsOnly) {
  // The second Hub is no URL and must vanish from the policy without disturbing the first. The
  // node is given as http only, so its ws source below has to be derived.
  std::string policy = content_security_policy(
      {{"sha256-A=", "sha256-B="}, "http://127.0.0.1:8790", {"https://hub.example.org", "not a url; x"}});
  EXPECT_NE(policy.find("default-src 'self';"), std::string::npos);
  // The hashes go in bare and come out in single quotes. The closing semicolon in the fragment
  // shows that no further source follows them.
  EXPECT_NE(policy.find("script-src 'self' 'sha256-A=' 'sha256-B=';"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:8790 ws://127.0.0.1:8790 https://hub.example.org "
                        "wss://hub.example.org;"),
            std::string::npos)
      << policy;
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  // 'unsafe-inline' is looked for only directly before a hash, so its use in another directive
  // would not fail here. " x;" would be the tail of the malformed Hub, ending up as a directive of
  // its own.
  for (const char* never : {"unsafe-eval", "'unsafe-inline' 'sha", "script-src *", " x;"})
    EXPECT_EQ(policy.find(never), std::string::npos) << never;
  // Without a node the policy names none.
  EXPECT_EQ(content_security_policy({{}, "", {}}).find("127.0.0.1"), std::string::npos);
  // Previewed pages may be framed from their own origin; an origin that would add a source of its own is left out.
  EXPECT_NE(content_security_policy({{}, "", {}, {}, "vyagent://preview"}).find("frame-src 'self' blob: data: vyagent://preview;"),
            std::string::npos);
  // An origin with a second source attached is dropped whole, not cut back to its first part, so
  // frame-src ends right after data:.
  EXPECT_NE(content_security_policy({{}, "", {}, {}, "vyagent://preview *"}).find("frame-src 'self' blob: data:;"),
            std::string::npos);
}

TEST(ContentPolicy, OnlySecureOriginsOrThisMachinesLoopbackAreAdmitted) {
  struct Case {
    const char* url;
    const char* admitted;
  } cases[] = {
      {"https://hub.example.org/api", "https://hub.example.org"},
      {"wss://gw.example.net:9443/gateway?x=1", "wss://gw.example.net:9443"},
      {"http://hub.example.org", ""},
      {"ws://gw.example.net/gateway", ""},
      {"ws://127.0.0.2:7001/gateway", "ws://127.0.0.2:7001"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"http://LOCALHOST:3000", "http://localhost:3000"},
      {"ws://[::1]:9000", "ws://[::1]:9000"},
      {"http://127.0.0.1.evil.example", ""},
      {"http://127.1", ""},
      {"http://127.0.0.256", ""},
      {"http://128.0.0.1", ""},
      {"ftp://127.0.0.1", ""},
      {"wss://", ""},
      // Only a plain host and port: nothing a policy could read as a second source, a wildcard among them.
      {"wss://gw\f*", ""},
      {"wss://gw.example.net\t*/gateway", ""},
      {"wss://gw.example.net\v*", ""},
      {"wss://gw.example.net\x85*", ""},
      {"wss://*", ""},
      {"wss://*.example.net", ""},
      {"wss://user@gw.example.net", ""},
      {"wss://gw..example.net", ""},
      {"wss://gw.example.net.", ""},
      {"wss://gw.example.net:", ""},
      {"wss://gw.example.net:0", ""},
      {"wss://gw.example.net:65536", ""},
      {"wss://gw.example.net:443:1", ""},
      {"wss://[::1", ""},
      {"wss://gw.ex\xc3\xa9.net", ""},
      {"wss://gw_1.example.net", ""},
      {"wss://GW-1.Example.net:443/x", "wss://gw-1.example.net:443"},
  };
  for (const auto& c : cases) EXPECT_EQ(admissible_origin(c.url), c.admitted) << c.url;
}

// The signed-in Hub names its gateways wherever they live: each is admitted as its own origin, with its
// HTTP side (file links, media), and never as more than that origin.
TEST(ContentPolicy, GatewaysTheHubNamedAreAdmittedWithTheirHttpSide) {
  auto policy = policy_directives(content_security_policy(
      {{}, "http://127.0.0.1:8790", {"https://hub.example.org"},
       {"wss://gw2.example.net/gateway", "ws://127.0.0.2:7001/gateway", "ws://gw3.example.net/gateway"}, ""}));
  // Each pair starts with the form that was given: the Hub's https: comes before its wss:, a
  // gateway's wss: before its https:.
  EXPECT_EQ(policy["connect-src"],
            "'self' http://127.0.0.1:8790 ws://127.0.0.1:8790 https://hub.example.org wss://hub.example.org "
            "wss://gw2.example.net https://gw2.example.net ws://127.0.0.2:7001 http://127.0.0.2:7001");
  // Media comes over HTTP, so only the http(s) side of the node and of the gateways is listed, and
  // the Hub is not.
  EXPECT_EQ(policy["media-src"], "'self' data: blob: http://127.0.0.1:8790 https://gw2.example.net http://127.0.0.2:7001");
  // The blanks put around the sources let a bare scheme or * match at either end of the list too;
  // "*." needs none, as it would sit inside a source.
  for (const char* name : {"connect-src", "media-src", "frame-src", "script-src"})
    for (const char* wide : {" * ", " http: ", " https: ", " wss: ", " ws: ", "*."})
      EXPECT_EQ((" " + policy[name].get<std::string>() + " ").find(wide), std::string::npos) << name;
  // Every directive, each once and in order.
  std::vector<std::string> names;
  // An ordered_json object keeps insertion order, so the names come out as the policy lists them,
  // not alphabetically.
  for (auto& [name, sources] : policy.items()) names.push_back(name);
  EXPECT_EQ(names, (Strings{"default-src", "script-src", "style-src", "img-src", "font-src", "media-src", "connect-src",
                            "worker-src", "frame-src", "object-src", "base-uri", "form-action", "frame-ancestors"}));
}

// Binary mode keeps CR bytes as they are on disk. A file that can't be opened reads as empty text,
// which the final check on `want` catches if it leaves no hashes at all.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContentPolicy, TheEmbeddedPagesCarryTheHashesOfTheirInlineScripts) {
  Strings want;
  // A script that both pages share is wanted once, as the catalogue's list is expected without
  // duplicates.
  for (const char* page : {"/index.html", "/bubble.html"})
    for (auto& h : inline_script_hashes(read_text(std::string(build_paths::kPortalDist) + page)))
      if (std::find(want.begin(), want.end(), h) == want.end()) want.push_back(h);
  auto embedded = embedded_catalogue()->script_hashes();
  // Both sides are sorted because only membership matters here, not the order in which the pages
  // were scanned.
  std::sort(want.begin(), want.end());
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, want);
  EXPECT_FALSE(want.empty());  // the entry page boots with inline scripts
}

}  // namespace
}  // namespace vy::config
