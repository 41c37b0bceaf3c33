// The release manifest: a static JSON file on the update server, at the configured endpoint
// (plugins.updater.endpoints, ".../downloads/vyagent/desktop/latest.json"):
//
//   {
//     "version": "0.3.26",                      release version; compared with parse_version, a leading
//                                               "v" allowed; letters, digits and ". + _ -" only
//     "notes": "What changed ...",              optional release notes
//     "pub_date": "2026-03-01T08:00:00Z",       optional publication time (RFC 3339), informative only
//     "platforms": {
//       "windows-x86_64": {                     "<os>-<arch>": windows|linux|darwin, x86_64|aarch64|...
//         "url": "https://.../VYAgent_0.3.26_x64-setup.exe",
//         "signature": "<Base64 of the package's .minisig file>"
//       },
//       "linux-x86_64": { "url": "...", "signature": "..." }
//     }
//   }
//
// A release is offered when its version is higher than the running one; it then needs the entry of this
// platform. Other keys are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace vy::update {

struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // this platform's package
  std::string signature;  // Base64 of its minisign signature file
};

struct NoUpdate {};

// The manifest offers a newer release but has no entry for this platform. Told apart from other errors:
// the release check treats it as "no update here", the download and the install fail with `message`.
struct MissingPlatformEntry {
  std::vector<std::string> keys;  // the keys looked for, in order
  std::string message;
};

using CheckAnswer = std::variant<NoUpdate, Release, MissingPlatformEntry>;

// The key of the platform this program was built for, e.g. "linux-x86_64".
std::string platform_key();

// Reads a manifest against the running version and the platform keys to look for (the first present
// wins). Errors (the manifest is unusable) start with "更新清单无效：".
Result<CheckAnswer> read_release_manifest(std::string_view text, std::string_view running_version,
                                          const std::vector<std::string>& platform_keys);

}  // namespace vy::update
