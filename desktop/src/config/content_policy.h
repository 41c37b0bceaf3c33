// The Content-Security-Policy of the app's pages. The pages hold the local node's keys, so they may run
// only the app's own scripts (its files, and the entry pages' inline boot scripts by hash), never eval,
// and may connect only to the app itself, the local node and the Hub with its gateway.
#pragma once

#include <nlohmann/json.hpp>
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

// The origin previewed HTML pages are served from (a frame of the app's pages may show them).
inline constexpr std::string_view kPreviewFrameOrigin = "vyagent://preview";

// "scheme://host[:port]" of an absolute http(s) or ws(s) URL, lower-cased; empty when it is none.
std::string url_origin(std::string_view url);

// Whether the host of an origin is this machine's loopback (localhost, 127.0.0.0/8, [::1]).
bool is_loopback_origin(std::string_view origin);

// The origin of `url` when the pages may be let reach it: https: and wss: anywhere, plain http: and ws:
// only on this machine's loopback (where nothing crosses a network). Empty otherwise.
std::string admissible_origin(std::string_view url);

struct ContentPolicyInputs {
  std::vector<std::string> script_hashes;  // from inline_script_hashes of the entry pages
  std::string node_http;                   // the local node's base URL ("" when there is none)
  // The Hubs the user named (the public one, a self-hosted one) whose own host serves their gateway: each
  // admitted with its WebSocket form (https: with wss:).
  std::vector<std::string> hub_urls;
  // The gateways the signed-in Hub named (WebSocket URLs), wherever they live: each admitted with its HTTP
  // side (file links, the STUN probe), which media may also come from.
  std::vector<std::string> gateway_urls;
  std::string preview_origin;  // the origin of previewed pages, which the page may frame
};

// The policy's text. It names only directives the web engine knows, and no source wider than one origin
// (no bare scheme, no wildcard) for the node, the Hubs and the gateways.
std::string content_security_policy(const ContentPolicyInputs& inputs);

// A policy's directives as a JSON object, each name with its sources (the form configurations use).
nlohmann::ordered_json policy_directives(std::string_view policy);

}  // namespace vy::config
