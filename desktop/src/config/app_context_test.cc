/*
 * Checks the application context against the files in desktop/config and against literal values.
 * Most tests build a context over an empty catalogue, then compare its embedded bytes with the
 * source files, read afresh from disk. The icon tests also decode the images with libpng, so that
 * pixels and sizes are compared as well as bytes.
 */
#include "config/app_context.h"
#include "config/content_policy.h"
#include "core/build_paths.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sodium.h>

#include <fstream>
#include <iterator>

namespace vy::config {
namespace {

// A file of desktop/config, which the build embeds.
std::string config_file(const std::string& name) { return std::string(build_paths::kConfigDir) + "/" + name; }

// Binary mode keeps line endings as they are. A file that cannot be opened reads as an empty
// string, so comparing it with non-empty embedded data fails.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed decode returns this with zero sizes and no pixels, which the width checks then report.
struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Straight-alpha RGBA, rows from the top.
Image decode_png(std::string_view png) {
  // libpng's simplified reader needs the version set before the header is read. The output format
  // is set after that and before PNG_IMAGE_SIZE, which depends on it: 16 by 16 pixels at 4 bytes
  // each give 1024.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  Image out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means tightly packed rows. No background colour is needed because the output
  // keeps its alpha.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
  return out;
}

// The first image of an .ico whose images are stored as PNG.
std::string first_ico_image(const std::string& ico) {
  // Reads four bytes, lowest first. The cast to unsigned char keeps bytes of 0x80 and above from
  // being sign-extended.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(ico[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(ico[at + 3])) << 24;
  };
  // 22 bytes are the 6-byte header and one 16-byte directory entry. In that entry the image's size
  // is at byte 8 and its offset at byte 12, so at 14 and 18 in the file.
  if (ico.size() < 22) return {};
  std::uint32_t size = u32(6 + 8), offset = u32(6 + 12);
  return offset + size <= ico.size() ? ico.substr(offset, size) : std::string();
}

// Uses EXPECT because a gtest ASSERT cannot return from a function with a result. A failure gives
// null, so callers must assert on the pointer before using it.
std::shared_ptr<const AppContext> context() {
  auto ctx = build_app_context(std::make_shared<const Catalogue>(std::vector<WebFile>{}));
  EXPECT_TRUE(ctx.ok());
  return ctx.ok() ? *ctx : nullptr;
}

TEST(AppContext, CarriesTheProductIdentityAndVersion) {
  auto ctx = context();
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->package.name, "VeyraAI助手");
  EXPECT_EQ(ctx->package.version, "0.3.25");
  EXPECT_EQ(ctx->package.semver, (SemVer{0, 3, 25}));
  EXPECT_LT(ctx->package.semver, (SemVer{0, 3, 26}));
  EXPECT_GT(ctx->package.semver, (SemVer{0, 3, 9}));  // numeric, not textual
  EXPECT_EQ(ctx->package.package_name, "vyagent-desktop");
  EXPECT_EQ(ctx->identifier, "com.vyagent.desktop");
  EXPECT_FALSE(ctx->company.empty());
  EXPECT_EQ(ctx->package.authors, ctx->company);
  EXPECT_NE(ctx->copyright.find(ctx->company), std::string::npos);
  EXPECT_EQ(ctx->package.description.find('\n'), std::string::npos);
  // build_app_context does not fill the permissions, so this is the size of a default-constructed
  // set.
  EXPECT_EQ(ctx->permissions.size(), 103u);

  const auto& config = ctx->config;
  EXPECT_EQ(config.at("productName"), "VeyraAI助手");
  EXPECT_EQ(config.at("version"), "0.3.25");
  EXPECT_EQ(config.at("identifier"), "com.vyagent.desktop");
  EXPECT_TRUE(config.at("app").at("windows").empty());  // the start-up creates both windows itself
  EXPECT_FALSE(config.at("app").contains("trayIcon"));
  // The policy the pages are served with, before a load adds its node and Hubs.
  const auto& csp = config.at("app").at("security").at("csp");
  // The expected value comes from the same functions, so this checks only which inputs were
  // passed; the two literals below pin the resulting text.
  EXPECT_EQ(csp, policy_directives(content_security_policy(
                     {ctx->web_files->script_hashes(), "", {}, {}, std::string(kPreviewFrameOrigin)})));
  EXPECT_EQ(csp.at("connect-src"), "'self'");
  EXPECT_EQ(csp.at("object-src"), "'none'");
}

// Compares the pointers: the context must share the very catalogue it was given, not a copy. A
// null catalogue is an error result, not a crash.
TEST(AppContext, KeepsTheCatalogueItWasHanded) {
  auto catalogue = std::make_shared<const Catalogue>(std::vector<WebFile>{});
  auto ctx = build_app_context(catalogue);
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ((*ctx)->web_files, catalogue);
  EXPECT_FALSE(build_app_context(nullptr).ok());
}

TEST(AppContext, HoldsTheUpdaterSettingsWithTheMinisignPublicKey) {
  auto ctx = context();
  ASSERT_TRUE(ctx);
  const auto& updater = ctx->config.at("plugins").at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  const std::string endpoint = updater.at("endpoints")[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/downloads/vyagent/desktop/latest.json"));
  // The address is used as it stands, with no query and no placeholders in braces.
  EXPECT_EQ(endpoint.find_first_of("?{}"), std::string::npos);
  EXPECT_EQ(updater.at("windows"), (nlohmann::ordered_json{{"installMode", "passive"}}));

  // The key comes from the build alone; a build that names none carries none, so that its updater
  // refuses every package rather than trusting a key whose secret half may be anywhere.
  const std::string configured_key_file = build_paths::kUpdaterPubkey;
  // Without a configured key there is nothing to decode, so the test ends here.
  if (configured_key_file.empty()) {
    EXPECT_FALSE(updater.contains("pubkey"));
    return;
  }
  const std::string pubkey = updater.at("pubkey");
  // 152 Base64 characters, padding included, stand for 112 to 114 bytes.
  ASSERT_EQ(pubkey.size(), 152u);
  // Decoded data is shorter than its Base64, so a buffer of the encoded size is enough; it is cut
  // to the real length afterwards.
  std::string text(pubkey.size(), '\0');
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), pubkey.data(),
                              pubkey.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  text.resize(length);
  EXPECT_EQ(text, read_bytes(configured_key_file));
}

TEST(AppContext, WindowIconIsTheSmallestImageOfTheApplicationIcon) {
  auto ctx = context();
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->window_icon.width, 16);
  EXPECT_EQ(ctx->window_icon.height, 16);
  // 16 rows of 16 pixels, 4 bytes each.
  ASSERT_EQ(ctx->window_icon.rgba.size(), 1024u);
  const std::vector<std::uint8_t> pixels(ctx->window_icon.rgba.begin(), ctx->window_icon.rgba.end());

  Image png = decode_png(read_bytes(config_file("icons/16x16.png")));
  EXPECT_EQ(png.width, 16u);
  EXPECT_EQ(png.rgba, pixels);
  Image ico = decode_png(first_ico_image(read_bytes(config_file("icons/icon.ico"))));
  EXPECT_EQ(ico.width, 16u);
  EXPECT_EQ(ico.rgba, pixels);
  // Not a blank square: the corners are clear and the middle is drawn.
  EXPECT_EQ(pixels[3], 0);
  // Row 8, column 8 is pixel 136, whose alpha is byte 547; index 3 above is the alpha of the first
  // pixel.
  EXPECT_EQ(pixels[(8 * 16 + 8) * 4 + 3], 255);
}

TEST(AppContext, TrayIconIsThe32PixelPng) {
  auto ctx = context();
  ASSERT_TRUE(ctx);
  std::string png(ctx->tray_icon_png.begin(), ctx->tray_icon_png.end());
  EXPECT_EQ(png, read_bytes(config_file("icons/32x32.png")));
  Image image = decode_png(png);
  EXPECT_EQ(image.width, 32u);
  EXPECT_EQ(image.height, 32u);
}

TEST(AppContext, PageScriptDefinesTheShellObject) {
  auto ctx = context();
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->page_api_script, read_bytes(config_file("page_api.js")));
  // Equality alone would also hold if both sides were empty; finding the object's name rules that
  // out.
  EXPECT_NE(ctx->page_api_script.find("window.__VY_SHELL__"), std::string::npos);
}

}  // namespace
}  // namespace vy::config
