#include "config/app_context.h"

#include <sodium.h>

#include <charconv>
#include <exception>

#include "config/content_policy.h"
#include "config/embedded_assets.h"
#include "config/window_icon.h"

namespace vy::config {
namespace {

constexpr std::string_view kProductName = "VeyraAI助手";
constexpr std::string_view kVersion = "0.3.25";
constexpr std::string_view kIdentifier = "com.vyagent.desktop";
constexpr std::string_view kPackageName = "vyagent-desktop";
constexpr std::string_view kCompany = "Veyra Technology Co., Ltd.";
constexpr std::string_view kCopyright = "Copyright © 2026 Veyra Technology Co., Ltd. All rights reserved.";
constexpr std::string_view kDescription =
    "Desktop shell of VeyraAI助手: hosts the agent workbench and supervises the local Node.js server "
    "(@vyagent/core) as a sidecar.";
constexpr std::string_view kUpdateEndpoint =
    "https://update.vyagent.com/downloads/vyagent/desktop/latest.json";
constexpr std::string_view kDevUrl = "http://127.0.0.1:8080";

// "MAJOR.MINOR.PATCH" with no pre-release or build part.
Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return err("not a semantic version: " + std::string(text));
      ++p;
    }
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc() || next == p) return err("not a semantic version: " + std::string(text));
    p = next;
  }
  if (p != end) return err("not a semantic version: " + std::string(text));
  return v;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

nlohmann::ordered_json make_config(const Catalogue& web_files) {
  using nlohmann::ordered_json;
  // The public key travels as the Base64 of the whole minisign key file (comment line and key line),
  // which is the form the updater's signature check reads. A build that names no key carries none, and
  // its updater then answers that the key is missing instead of trusting any.
  ordered_json updater = {{"endpoints", ordered_json::array({kUpdateEndpoint})}};
  if (!kUpdaterPublicKey.empty()) updater["pubkey"] = base64(kUpdaterPublicKey);
  updater["windows"] = {{"installMode", "passive"}};
  return ordered_json{
      {"productName", kProductName},
      {"version", kVersion},
      {"identifier", kIdentifier},
      // Paths are relative to desktop/config, the folder of this configuration.
      {"build", {{"devUrl", kDevUrl}, {"frontendDist", "../../portal/dist"}}},
      // No windows and no tray: the start-up creates both windows and the tray itself. The pages are served
      // with a content policy: this one, to which each load adds the node, the Hubs and the gateways of
      // that moment (connect-src, media-src, img-src).
      {"app",
       {{"windows", ordered_json::array()},
        {"pageApi", true},
        {"security",
         {{"csp", policy_directives(content_security_policy(
                      {web_files.script_hashes(), "", {}, {}, std::string(kPreviewFrameOrigin)}))},
          {"devCsp", nullptr},
          {"freezePrototype", false}}}}},
      {"bundle",
       {{"icon", ordered_json::array({"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.icns", "icons/icon.ico"})}}},
      {"plugins", {{"updater", std::move(updater)}}},
  };
}

}  // namespace

Result<std::shared_ptr<const AppContext>> build_app_context(std::shared_ptr<const Catalogue> web_files) {
  if (!web_files) return err("the application context has no web files");
  try {
    auto semver = parse_semver(kVersion);
    if (!semver) return err(semver.error());
    auto ctx = std::make_shared<AppContext>();
    ctx->config = make_config(*web_files);
    ctx->package = PackageInfo{
        .name = std::string(kProductName),
        .version = std::string(kVersion),
        .semver = *semver,
        .authors = std::string(kCompany),
        .description = std::string(kDescription),
        .package_name = std::string(kPackageName),
    };
    ctx->identifier = kIdentifier;
    ctx->company = kCompany;
    ctx->copyright = kCopyright;
    ctx->web_files = std::move(web_files);
    ctx->window_icon = Icon{16, 16, kWindowIconRgba};
    ctx->tray_icon_png = kTrayIconPng;
    ctx->page_api_script.assign(reinterpret_cast<const char*>(kPageApiScript.data()), kPageApiScript.size());
    return std::shared_ptr<const AppContext>(std::move(ctx));
  } catch (const std::exception& e) {
    // In practice only an allocation failure; the start-up ends the process on it.
    return err(std::string("the application context failed during creation: ") + e.what());
  }
}

}  // namespace vy::config
