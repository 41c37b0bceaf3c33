/*
 * Reads a release manifest in steps that stop at the first answer: the JSON and its version are
 * checked, the version is compared with the running one, and only then are notes, date and
 * platforms read. An old manifest with broken platforms therefore counts as no update, not as an
 * error.
 */
#include "update/release_manifest.h"

#include <nlohmann/json.hpp>

#include "app/quote.h"
#include "app/version.h"
#include "os/platform.h"
#include "update/package_cache.h"

namespace vy::update {
namespace {

using nlohmann::json;

Error invalid(const std::string& reason) { return err("更新清单无效：" + reason); }

std::string join(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ", ") + k;
  return out;
}

}  // namespace

std::string platform_key() { return std::string(os::kTargetSystem) + "-" + std::string(os::kTargetArch); }

Result<CheckAnswer> read_release_manifest(std::string_view text, std::string_view running_version,
                                          const std::vector<std::string>& platform_keys) {
  // With exceptions off, a parse failure comes back as a discarded value.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return invalid("not JSON");
  if (!doc.is_object()) return invalid("not a JSON object");

  auto version_it = doc.find("version");
  if (version_it == doc.end() || !version_it->is_string()) return invalid("`version` is missing or not a text");
  std::string version = *version_it;
  auto offered = app::parse_version(version);
  if (!offered) return invalid("`version` " + app::quote_literal(version) + " is not a version number");
  // The version names the cache files of the package.
  if (!is_safe_cache_version(version))
    return invalid("`version` " + app::quote_literal(version) + " holds characters a version may not hold");

  auto running = app::parse_version(running_version);
  // A running version that does not parse skips the comparison, so a manifest with a valid version
  // then counts as newer.
  if (running && *offered <= *running) return CheckAnswer{NoUpdate{}};

  Release release;
  // Kept as written: "v0.4.0" keeps its v.
  release.version = version;
  for (const char* key : {"notes", "pub_date"}) {
    auto it = doc.find(key);
    // null counts as absent, while a number or another type makes the whole manifest unusable.
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) return invalid("`" + std::string(key) + "` is not a text");
    (std::string(key) == "notes" ? release.notes : release.pub_date) = it->get<std::string>();
  }

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return invalid("`platforms` is missing or not an object");
  // The order decides: with keys {a, b} and both present, a is used. If the entry for a is
  // malformed, that is an error and b is not tried.
  for (const auto& key : platform_keys) {
    auto entry = platforms->find(key);
    if (entry == platforms->end()) continue;
    if (!entry->is_object()) return invalid("the entry " + key + " is not an object");
    for (const char* field : {"url", "signature"}) {
      auto it = entry->find(field);
      if (it == entry->end() || !it->is_string())
        return invalid("the entry " + key + " has no `" + field + "` text");
    }
    release.url = entry->at("url").get<std::string>();
    release.signature = entry->at("signature").get<std::string>();
    return CheckAnswer{std::move(release)};
  }
  return CheckAnswer{MissingPlatformEntry{
      platform_keys, "the release manifest has no entry for the platform " + join(platform_keys)}};
}

}  // namespace vy::update
