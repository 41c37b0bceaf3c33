/*
 * Checks the web file catalogue from both ends: how requests are answered from it, and how a
 * folder is packed into it. The serving tests compress small in-memory files into a catalogue and
 * compare status, body, type and headers of the replies. The generator tests write real files to a
 * temporary folder, pack them and read them back through a catalogue. The last test compares the
 * catalogue built into the program with the web app folder on disk, so it depends on the two
 * coming from the same build. Throughout, a catalogue only points at compressed streams held
 * elsewhere, so their owner has to live longer.
 */
#include "config/catalogue.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "config/catalogue_gen.h"
#include "core/build_paths.h"

namespace vy::config {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view kOrigin = "vyagent://localhost";

// Owns Brotli streams for a catalogue built from (key, bytes) pairs.
struct TestFiles {
  // Catalogues made by catalogue() point into these streams, so this object must outlive them, and
  // a stream has to be changed before the call, not after.
  std::vector<PackedFile> packed;
  explicit TestFiles(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [key, bytes] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // In and out value: the encoder reads it as the room available and overwrites it with the
      // stream's real length, which the resize below then applies.
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data())));
      out.resize(size);
      packed.push_back({key, out, bytes.size(), {}});
    }
  }
  Catalogue catalogue() const { return Catalogue(as_web_files(packed)); }
};

const std::string kIndex = "<!doctype html>\n<html><body>main</body></html>";
const std::string kBubble = "<!DOCTYPE html><html>bubble</html>";
const std::string kScript = "console.log('main')";
// The s suffix matters in these literals: it keeps the zero bytes and what follows them. Without
// it the string would end at the first zero, after 8 of the 16 bytes here, and kTtf, which starts
// with a zero, would be empty.
const std::string kPng = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
const std::string kWoff2 = "wOF2\0\1\0\0binary"s;
const std::string kWoff = "wOFF\0\1\0\0binary"s;
const std::string kTtf = "\0\1\0\0\0\x10\0\x80glyphs"s;
const std::string kSvg = "<!-- drawn by hand --> <svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";

// Built on the first call and kept until the program ends, so catalogues taken from it in
// different tests stay valid.
const TestFiles& web_app() {
  static const TestFiles files({
      {"/index.html", kIndex},
      {"/bubble.html", kBubble},
      {"/assets/main-AbC_12-x.js", kScript},
      {"/assets/app.css", "body{}"},
      {"/assets/KaTeX_Main-Regular.woff2", kWoff2},
      {"/assets/KaTeX_Main-Regular.woff", kWoff},
      {"/assets/KaTeX_Main-Regular.ttf", kTtf},
      {"/logo.png", kPng},
      {"/icon.svg", kSvg},
      {"/docs/index.html", "<p>docs</p>"},
      {"/a/./b.txt", "dot"},
      {"/a/../x.json", "{\"dotdot\":1}"},
      {"/\xEF\xBF\xBD.txt", "replacement"},
      {"/notes", "plain words"},
  });
  return files;
}

TEST(ServeWebRequest, AnswersEachPathWithItsFileOrTheMainPage) {
  struct Case {
    std::string url;
    std::string body;
    std::string type;
  };
  const std::string o(kOrigin);
  // The fallback to the main page also answers with status 200, so only the body shows which file
  // was chosen; that is why the pages have different texts. For example "/%62ubble.html" decodes
  // to "/bubble.html" because 0x62 is "b", while "/x.json" gets the main page because the stored
  // key is literally "/a/../x.json".
  const std::vector<Case> cases = {
      {o + "/", kIndex, "text/html"},
      {o, kIndex, "text/html"},
      {o + "/workspace", kIndex, "text/html"},  // a route of the web app survives a reload
      {o + "/fleets/f1/nodes/n1/sessions/p/x/s/y", kIndex, "text/html"},
      {o + "/assets/mian-typo.js", kIndex, "text/html"},  // a mistyped file name gets the main page too
      {o + "/bubble", kBubble, "text/html"},
      {o + "/bubble.html", kBubble, "text/html"},
      {o + "/BUBBLE.html", kIndex, "text/html"},  // case counts
      {o + "/index.html/", kIndex, "text/html"},
      {o + "/assets/main-AbC_12-x.js?v=2#top", kScript, "text/javascript"},
      {o + "/assets/main-AbC_12-x.js#top?v=2", kScript, "text/javascript"},
      {o + "/?next=/bubble.html", kIndex, "text/html"},
      {o + "/%62ubble.html", kBubble, "text/html"},  // percent-encoded letter
      {o + "/assets/main-AbC_12-x%2Ejs", kScript, "text/javascript"},
      {o + "/assets\\app.css", "body{}", "text/css"},
      {o + "//assets///app.css", "body{}", "text/css"},
      {o + "/a/./b.txt", "dot", "text/plain"},  // "." and ".." stay in the key as they are
      {o + "/a/../x.json", "{\"dotdot\":1}", "application/json"},
      {o + "/x.json", kIndex, "text/html"},
      {o + "/%FF.txt", "replacement", "text/plain"},  // a byte that is not UTF-8 becomes U+FFFD
      {o + "/docs", "<p>docs</p>", "text/html"},
      {o + "/docs/", "<p>docs</p>", "text/html"},
      {o + "/notes", "plain words", "text/html"},  // no extension
      {o + "/assets/KaTeX_Main-Regular.woff2", kWoff2, "application/font-woff"},
      {o + "/assets/KaTeX_Main-Regular.woff", kWoff, "application/font-woff"},
      {o + "/assets/KaTeX_Main-Regular.ttf", kTtf, "application/font-sfnt"},
      {o + "/logo.png", kPng, "image/png"},
      {o + "/icon.svg", kSvg, "image/svg+xml"},                        // would sniff as HTML
      {"https://elsewhere.example/bubble.html", kIndex, "text/html"},  // another origin: the empty path
  };
  const Catalogue catalogue = web_app().catalogue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto response = serve_web_request(catalogue, c.url, kOrigin, "vyagent://localhost");
    // Stops the test here on failure, since the lines below read through the result.
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(response->content_type, c.type);
  }
}

TEST(ServeWebRequest, AllowsTheWindowOriginAndSendsNoContentEncoding) {
  const Catalogue catalogue = web_app().catalogue();
  // The window origin differs from kOrigin on purpose, so the header check can tell which of the
  // two arguments was sent back.
  auto response =
      serve_web_request(catalogue, "vyagent://localhost/logo.png", kOrigin, "vyagent://main-origin");
  ASSERT_TRUE(response.ok());
  // Exactly one header means no Content-Encoding beside it: the body goes out already
  // decompressed.
  ASSERT_EQ(response->headers.size(), 1u);
  EXPECT_EQ(response->headers[0].first, "Access-Control-Allow-Origin");
  EXPECT_EQ(response->headers[0].second, "vyagent://main-origin");
}

TEST(ServeWebRequest, PassesPagesThroughAsLossyUtf8) {
  // The lone 0xFF is not valid UTF-8 and turns into the three bytes of U+FFFD, while the pair C3
  // A9 is valid and stays, so the page grows from 20 to 22 bytes.
  const TestFiles files({{"/index.html", "<html>\xFF ok \xC3\xA9</html>"}, {"/raw.bin", "\xFF"}});
  // The temporary catalogue is gone after this statement while the response is still read below,
  // so the response may not point into it.
  auto page = serve_web_request(files.catalogue(), "vyagent://localhost/", kOrigin, "o");
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->body, "<html>\xEF\xBF\xBD ok \xC3\xA9</html>");
  auto raw = serve_web_request(files.catalogue(), "vyagent://localhost/raw.bin", kOrigin, "o");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw->body, "\xFF");  // only pages are treated as text
  EXPECT_EQ(raw->content_type, "application/octet-stream");
}

// Without "/index.html" there is nothing to fall back to, so the root and unknown routes fail, yet
// a page that is present is still served.
TEST(ServeWebRequest, FailsWithoutAMainPage) {
  const TestFiles files({{"/bubble.html", kBubble}});
  EXPECT_FALSE(serve_web_request(files.catalogue(), "vyagent://localhost/", kOrigin, "o").ok());
  EXPECT_FALSE(serve_web_request(files.catalogue(), "vyagent://localhost/workspace", kOrigin, "o").ok());
  EXPECT_TRUE(serve_web_request(files.catalogue(), "vyagent://localhost/bubble", kOrigin, "o").ok());
}

TEST(ServeWebRequest, ReportsADamagedEntryInsteadOfServingGarbage) {
  TestFiles files({{"/index.html", kIndex}});
  // XOR with a nonzero value is certain to change the byte. Brotli streams carry no checksum, so a
  // changed byte alone might still decode to something; cutting the last byte as well leaves the
  // stream without its end.
  files.packed[0].brotli[files.packed[0].brotli.size() / 2] ^= 0x5A;
  files.packed[0].brotli.resize(files.packed[0].brotli.size() - 1);
  EXPECT_FALSE(files.catalogue().get("/index.html").has_value());
  EXPECT_FALSE(serve_web_request(files.catalogue(), "vyagent://localhost/", kOrigin, "o").ok());
}

TEST(ContentType, SniffsTheBodyFirstThenTheExtension) {
  struct Case {
    std::string path, body, type;
  };
  // A dot in a folder name is no extension, so "dir.d/noext" counts as having none. Unknown and
  // missing extensions both give text/html, whereas ".bin" has its own entry and gives
  // application/octet-stream. An empty body matches no signature and leaves the choice to the
  // extension.
  const std::vector<Case> cases = {
      {"a.css", "x", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.sass", "x", "text/css"},
      {"a.styl", "x", "text/css"},
      {"a.csv", "x", "text/csv"},
      {"a.html", "x", "text/html"},
      {"favicon.ico", "\0\0\1\0"s, "image/vnd.microsoft.icon"},
      {"a.js", "x", "text/javascript"},
      {"a.mjs", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.mp4", "x", "video/mp4"},
      {"a.bin", "x", "application/octet-stream"},
      {"a.rtf", "x", "application/rtf"},
      {"a.svg", "<svg/>", "image/svg+xml"},
      {"a.txt", "x", "text/plain"},
      {"a.weird", "x", "text/html"},
      {"noext", "x", "text/html"},
      {"dir.d/noext", "x", "text/html"},
      {"a.JS", "x", "text/html"},                   // extensions match as written
      {"a.js", "<!DOCTYPE html><p>", "text/html"},  // the body wins over the extension
      {"a.txt", "  \n<P>para", "text/html"},
      {"a.txt", "<html", "text/plain"},  // a tag must be complete
      {"a.txt", "<htmlx>", "text/plain"},
      {"a.txt", "wOF2", "application/font-woff"},
      {"a.txt", "\x89PNG\r\n\x1A\n", "image/png"},
      {"a.svg", "\x89PNG\r\n\x1A\n", "image/svg+xml"},  // an SVG path is never sniffed
      {"a.js", "OTTO", "application/font-sfnt"},
      {"a.js", "", "text/javascript"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(content_type_for(c.path, c.body), c.type) << c.path << " / " << c.body;
  }
}

// A folder that lives as long as the object: made on construction under a random name, so that
// runs do not share one, and removed with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() / ("vy-config-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories((path_ / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before a
    // test packs the folder. Binary mode keeps line ends from being translated.
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CatalogueGenerator, PacksEveryFileUnderItsKeyAndDecodesByteExact) {
  TempFolder dir;
  std::string binary;
  // A fixed seed gives the same bytes on every run. Random bytes hardly compress, so this file
  // tests the case where the stream is about as large as its input.
  std::mt19937 rng(7);
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>(rng()));
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  // A std::map iterates in the same byte order that the packer sorts by, so its keys serve
  // directly as the expected list: "/empty.txt" comes before "/every byte.bin", and the Chinese
  // name comes last.
  const std::map<std::string, std::string> files = {
      {"/index.html", kIndex},
      {"/assets/pdf.worker.min-Xy_9-abc.js", std::string(200000, 'a') + "tail"},
      {"/assets/fonts/KaTeX_Math-Italic.woff2", binary},
      {"/every byte.bin", every_byte},
      {"/empty.txt", ""},
      {"/中文.txt", "名字"},
  };
  // The leading "/" has to go: joining a path with an absolute one would drop the temporary folder
  // and write at the root of the file system.
  for (const auto& [key, bytes] : files) dir.write(key.substr(1), bytes);

  auto packed = pack_web_folder(dir.path(), 11);
  ASSERT_TRUE(packed.ok()) << packed.error();
  std::vector<std::string> keys;
  for (const auto& f : *packed) keys.push_back(f.key);
  std::vector<std::string> expected_keys;
  for (const auto& [key, bytes] : files) expected_keys.push_back(key);
  EXPECT_EQ(keys, expected_keys);  // sorted, "/" in front and between folders

  const Catalogue catalogue(as_web_files(*packed));
  for (const auto& [key, bytes] : files) {
    auto decoded = catalogue.get(key);
    ASSERT_TRUE(decoded.has_value()) << key;
    EXPECT_EQ(*decoded, bytes) << key;
  }
  // Lookup by key is exact, with none of the fallbacks that serving a request has: case and the
  // leading "/" count, and a folder is not an entry.
  EXPECT_FALSE(catalogue.get("/INDEX.html").has_value());
  EXPECT_FALSE(catalogue.get("index.html").has_value());
  EXPECT_FALSE(catalogue.contains("/assets"));
}

TEST(CatalogueGenerator, FailsOnAMissingFolder) {
  auto packed = pack_web_folder("/nonexistent/vy/dist", 11);
  ASSERT_FALSE(packed.ok());
  EXPECT_NE(packed.error().find("/nonexistent/vy/dist"), std::string::npos);
}

TEST(CatalogueGenerator, WritesLiteralsThatKeepEveryByte) {
  // Octal escapes are always three digits, so a digit after an escaped byte stays a character of its own.
  std::string out;
  // The input is split in two because a hex escape takes every hex digit after it, so "\x017"
  // would be one escape. In the output byte 1 becomes \001 with the 7 left alone, and "?", the
  // quote and the backslash become \077, \042 and \134.
  append_string_literal(out,
                        "\x01"
                        "7?\"\\a");
  EXPECT_EQ(out, "\"\\0017\\077\\042\\134a\"");
}

// The catalogue compiled into the program holds exactly the built web app.
TEST(EmbeddedCatalogue, MatchesTheBuiltWebAppByteForByte) {
  auto catalogue = embedded_catalogue();
  ASSERT_TRUE(catalogue);
  std::map<std::string, fs::path> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(build_paths::kPortalDist)) {
    if (entry.is_regular_file()) {
      // Builds the key just as pack_web_folder does, or the lookups below would not match.
      on_disk["/" + entry.path().lexically_relative(build_paths::kPortalDist).generic_string()] = entry.path();
    }
  }
  // Equal counts, together with each embedded key being found on disk below, also rule out a file
  // on disk that the catalogue lacks.
  ASSERT_EQ(catalogue->entries().size(), on_disk.size()) << "rebuild after the web app changed";
  for (const auto& file : catalogue->entries()) {
    auto it = on_disk.find(std::string(file.key));
    ASSERT_NE(it, on_disk.end()) << file.key;
    auto decoded = catalogue->get(file.key);
    ASSERT_TRUE(decoded.has_value()) << file.key;
    EXPECT_EQ(*decoded, read_bytes(it->second)) << file.key;
  }
  auto main_page = serve_web_request(*catalogue, "vyagent://localhost/", kOrigin, "vyagent://localhost");
  ASSERT_TRUE(main_page.ok());
  EXPECT_EQ(main_page->content_type, "text/html");
  auto bubble = serve_web_request(*catalogue, "vyagent://localhost/bubble", kOrigin, "vyagent://localhost");
  ASSERT_TRUE(bubble.ok());
  // Pages are served as lossy UTF-8, so this equality also requires the built page to be valid
  // UTF-8.
  EXPECT_EQ(bubble->body, read_bytes(on_disk.at("/bubble.html")));
}

}  // namespace
}  // namespace vy::config
