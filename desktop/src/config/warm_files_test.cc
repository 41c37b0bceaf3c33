/*
 * Tests decoding ahead against a small catalogue that is compressed with Brotli on the spot. The
 * first test checks which keys a page yields; the others feed such keys to a WarmFiles and check
 * what it hands out and that it shuts down. The worker runs at its own pace, so the checks accept
 * each state a file may be in when it is taken.
 */
#include "config/warm_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "config/catalogue_gen.h"

namespace vy::config {
namespace {

// Mixes references to keep with ones to drop: a repeated preload, an icon, a script the catalogue
// lacks, two addresses on other hosts and a path with "/../" in it.
const std::string kIndex = R"(<!doctype html><html><head>
<script type="module" crossorigin src="./assets/main.js"></script>
<link rel="modulepreload" crossorigin href="./assets/react.js">
<link rel="modulepreload" crossorigin href="./assets/react.js">
<link rel="stylesheet" href="/assets/app.css">
<link rel="icon" href="./icon.png">
<script src="./assets/missing.js"></script>
<link rel="preconnect" href="https://hub.example.com">
<script src="//cdn.example.com/x.js"></script>
<a href="./assets/../index.html">up</a>
</head><body></body></html>)";

// Owns the Brotli streams of a small catalogue.
struct Files {
  // Must stay declared before `catalogue`: members are initialised in this order, and pack() fills
  // this vector while `catalogue` is being built.
  std::vector<PackedFile> packed;
  Catalogue catalogue;
  explicit Files(std::vector<std::pair<std::string, std::string>> files) : catalogue(pack(files)) {}
  std::vector<WebFile> pack(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [key, bytes] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // Goes in as the room available and comes back as the length written, to which the buffer is
      // then cut.
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data())));
      out.resize(size);
      packed.push_back({key, out, bytes.size(), {}});
    }
    return as_web_files(packed);
  }
};

std::shared_ptr<const Catalogue> app_catalogue() {
  static Files files({{"/index.html", kIndex},
                      {"/assets/main.js", "import './react.js'"},
                      {"/assets/react.js", std::string(200000, 'r')},
                      {"/assets/app.css", "body{}"},
                      {"/icon.png", "\x89PNG"},
                      {"/docs/page.html", "<script src=\"./page.js\"></script><script src=\"../assets/main.js\">"},
                      {"/docs/page.js", "1"}});
  // Shares the pointer without owning it: the empty first argument means nothing is ever deleted,
  // which works because the static Files lives until the program ends.
  return {std::shared_ptr<const Catalogue>(), &files.catalogue};
}

TEST(PageFileKeys, ThePageAndTheScriptsAndStylesItNamesOnceEachThatTheCatalogueHolds) {
  auto catalogue = app_catalogue();
  EXPECT_EQ(page_file_keys(*catalogue, "/index.html"),
            (std::vector<std::string>{"/index.html", "/assets/main.js", "/assets/react.js", "/assets/app.css"}));
  // Relative to the page's own folder; a climb out of it is left to the request.
  EXPECT_EQ(page_file_keys(*catalogue, "/docs/page.html"),
            (std::vector<std::string>{"/docs/page.html", "/docs/page.js"}));
  // A page the catalogue doesn't hold yields no keys, not even its own.
  EXPECT_TRUE(page_file_keys(*catalogue, "/nothing.html").empty());
}

TEST(WarmFiles, HandsEachQueuedFileOutOnceWithTheCataloguesBytes) {
  auto catalogue = app_catalogue();
  WarmFiles warm(catalogue);
  warm.ahead(page_file_keys(*catalogue, "/index.html"));
  // Taken right away (still queued, being decoded, or done), each comes back whole.
  for (const char* key : {"/assets/react.js", "/index.html", "/assets/app.css", "/assets/main.js"}) {
    // Empty when the worker hasn't reached the file yet, which is a valid outcome, so the bytes
    // are compared only if there are some. Either way the entry is gone and a second take finds
    // nothing.
    auto body = warm.take(key);
    if (body) {
      EXPECT_EQ(*body, *catalogue->get(key)) << key;
    }
    EXPECT_FALSE(warm.take(key)) << key << " handed out twice";
  }
  EXPECT_FALSE(warm.take("/docs/page.js"));  // never queued

  // Queued again after it was taken, and served through the request path with the same answer.
  warm.ahead({"/assets/react.js"});
  // The same request without and with the warm files: the answer must not reveal where the body
  // came from.
  auto plain = serve_web_request(*catalogue, "vyagent://localhost/assets/react.js", "vyagent://localhost", "o");
  auto warmed =
      serve_web_request(*catalogue, "vyagent://localhost/assets/react.js", "vyagent://localhost", "o", &warm);
  ASSERT_TRUE(plain.ok() && warmed.ok());
  EXPECT_EQ(warmed->body, plain->body);
  EXPECT_EQ(warmed->content_type, plain->content_type);
  // Nothing is left, which shows that the request above went through `warm`.
  EXPECT_FALSE(warm.take("/assets/react.js"));
}

// Ending while files are queued or being decoded neither hangs nor touches freed memory.
TEST(WarmFiles, EndsWithFilesStillQueued) {
  auto catalogue = app_catalogue();
  for (int i = 0; i < 20; ++i) {
    // Destroyed at the end of each round, right after queueing, so the worker may be stopped
    // before, during or after a decode; the repeats give these timings a chance to occur.
    WarmFiles warm(catalogue);
    warm.ahead({"/assets/react.js", "/assets/main.js", "/assets/app.css", "/index.html"});
  }
}

}  // namespace
}  // namespace vy::config
