// The embedded web files: each file of the built web app stored as one Brotli stream under its path
// ("/index.html", "/assets/main-<hash>.js"), and the rules by which a page request is answered from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace vy::config {

struct WebFile {
  std::string_view key;               // "/" + path relative to the web app's build folder
  std::span<const std::uint8_t> data;  // one complete Brotli stream
  std::size_t decoded_size = 0;
};

class Catalogue {
 public:
  // `files` must outlive the catalogue (generated static data, or a test's own storage).
  // `script_hashes`: the policy hashes ("sha256-…") of the pages' inline scripts, found when it was built.
  explicit Catalogue(std::vector<WebFile> files, std::vector<std::string> script_hashes = {});
  // The decoded bytes of the entry whose key equals `key` exactly, or nothing.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  const std::vector<WebFile>& entries() const { return files_; }
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }

 private:
  std::vector<WebFile> files_;  // sorted by key
  std::vector<std::string> script_hashes_;
};

// The catalogue generated from the web app's build when the program was built.
std::shared_ptr<const Catalogue> embedded_catalogue();

struct WebResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class WarmFiles;

// Answers one request of a page. `url` is the full request URL; `app_origin` the origin the shell serves
// the files under (e.g. "vyagent://localhost"); `window_origin` goes to Access-Control-Allow-Origin.
// `warm`: files decoded ahead, used when the entry to serve is among them.
// Fails when not even "/index.html" exists, or when the entry to serve does not decode.
Result<WebResponse> serve_web_request(const Catalogue& catalogue, std::string_view url,
                                      std::string_view app_origin, std::string_view window_origin,
                                      WarmFiles* warm = nullptr);

// The content type for a body and the path it was asked for.
std::string content_type_for(std::string_view path, std::string_view body);

}  // namespace vy::config
