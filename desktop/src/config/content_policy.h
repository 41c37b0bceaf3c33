// The Content-Security-Policy of the app's pages. The pages hold the local node's keys, so they may run
// only the app's own scripts (its files, and the entry pages' inline boot scripts by hash), never eval,
// and may connect only to the app itself, the local node and the Hub with its gateway.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vy::config {

// The Hub a desktop signs in to by default (the web app's own default, kept equal to it).
inline constexpr std::string_view kPublicHubUrl = "https://hub.vyagent.example";

// "sha256-<Base64>" of the text of every inline script (a <script> element without `src`) of an HTML
// page, in page order, as a policy names them. The text is taken as the browser reads it: line breaks
// CR LF and CR count as LF.
std::vector<std::string> inline_script_hashes(std::string_view html);

// "scheme://host[:port]" of an absolute http(s) or ws(s) URL, lower-cased; empty when it is none.
std::string url_origin(std::string_view url);

struct ContentPolicyInputs {
  std::vector<std::string> script_hashes;  // from inline_script_hashes of the entry pages
  std::string node_http;                   // the local node's base URL ("" when there is none)
  std::vector<std::string> hub_urls;       // the Hubs the page may reach, with their gateways (wss)
  std::string preview_origin;              // the origin of previewed pages, which the page may frame
};

std::string content_security_policy(const ContentPolicyInputs& inputs);

}  // namespace vy::config
