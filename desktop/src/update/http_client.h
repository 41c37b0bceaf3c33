// HTTP GET for the updater, over libcurl: TLS against the system's certificate store, proxies from the
// usual environment variables (https_proxy, http_proxy, all_proxy, no_proxy), redirects followed, only
// http and https, and never from https down to plain http. A transfer that stops delivering bytes ends with an error instead of hanging: the
// connection must open within `connect_timeout`, and a transfer that receives nothing for
// `stall_timeout` (about a second of slack) is abandoned. There is no limit on the total time, so a slow but moving download of a
// large package always finishes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace vy::update {

struct HttpOptions {
  std::string user_agent;
  // Requested when the program quits: a running transfer ends at once (not at its next byte).
  std::stop_token stop;
  std::chrono::seconds connect_timeout{30};
  std::chrono::milliseconds stall_timeout{60'000};
};

struct HttpHead {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; values as sent, trimmed
};

// Receives the final response (after redirects): its head once, then the body in chunks, in order.
// Answering false from either aborts the transfer.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  virtual bool on_head(const HttpHead& head) = 0;
  virtual bool on_body(std::span<const std::uint8_t> chunk) = 0;
};

struct HttpOutcome {
  // The client's or the network's error text; nothing when the transfer completed.
  std::optional<std::string> error;
  bool client_failed = false;  // the client could not be created
  bool head_seen = false;      // the sink got the head: an error came while or after the body flowed
  bool sink_aborted = false;   // the sink answered false
  // The connection closed before the announced length was reached: the body simply ended early.
  bool cut_short = false;
  bool cancelled = false;  // the stop token was requested
};

// One GET with the extra request header lines (such as "Range: bytes=10-").
HttpOutcome http_get(const std::string& url, const std::vector<std::string>& extra_headers,
                     const HttpOptions& options, HttpSink& sink);

// The schemes a transfer of `url` may use, as libcurl lists them: for its first request and for the
// addresses it is redirected to. An https address keeps to https all the way, so a redirect cannot hand
// the manifest to anyone on the path; any other address may use http or https.
struct AllowedProtocols {
  const char* first;
  const char* redirects;
};
AllowedProtocols allowed_protocols(std::string_view url);

// "404 Not Found": the status and its standard reason phrase, or "<unknown status code>".
std::string status_text(long status);

// A header's value as a decimal unsigned 64-bit number: white space trimmed, nothing for anything but
// visible ASCII and tabs or for a value that is no number.
std::optional<std::uint64_t> header_number(std::string_view value);

}  // namespace vy::update
