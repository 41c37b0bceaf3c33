// The supervisor's own small HTTP/1.1 client: one GET to 127.0.0.1 with short socket time-outs. It talks
// only to the local node, whose answers are short and carry a Content-Length or a chunked body, so it
// needs no general HTTP library.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace vy::node {

struct LoopbackResponse {
  std::uint16_t status = 0;
  std::string body;  // chunked bodies decoded; invalid UTF-8 replaced by U+FFFD
};

struct SocketTimeouts {
  std::chrono::milliseconds connect{800};
  std::chrono::milliseconds read{900};
  std::chrono::milliseconds write{800};
};

// "GET {path} HTTP/1.1" with Host, "Connection: close" and, when a key is given, the bearer header.
std::string loopback_request(std::uint16_t port, std::string_view path, const std::optional<std::string>& bearer);
// Whether the bytes received so far are a whole answer (by its chunked end or its Content-Length), so
// that the client can stop reading before the peer closes or the read time-out passes.
bool loopback_response_complete(std::string_view received);
// Status and body of what was received; nothing when the status line has no numeric second word.
std::optional<LoopbackResponse> parse_loopback_response(std::string_view received);
// The data of a chunked body; stops quietly at the zero chunk, a malformed size line or a short chunk.
std::string decode_chunked_body(std::string_view body);

// One GET; nothing when any step fails (refused, timed out, malformed answer). Blocks for at most the
// time-outs of one connect, one write and each read; a request of `stop` ends the connect and the reads
// within a few milliseconds, with nothing.
std::optional<LoopbackResponse> http_get_loopback(std::uint16_t port, std::string_view path,
                                                  const std::optional<std::string>& bearer,
                                                  const SocketTimeouts& timeouts = {}, std::stop_token stop = {});

// The network as the supervisor sees it; tests replace it with scripted ports.
class Loopback {
 public:
  virtual ~Loopback() = default;
  virtual std::optional<LoopbackResponse> get(std::uint16_t port, std::string_view path,
                                              const std::optional<std::string>& bearer) = 0;
  // Whether a TCP connection to the port is accepted within `timeout` (it is closed again at once).
  virtual bool connects(std::uint16_t port, std::chrono::milliseconds timeout) = 0;
};

// Real sockets with the product's time-outs.
Loopback& system_loopback();
// The same, whose connects and reads end within a few milliseconds of a request of `stop`.
std::unique_ptr<Loopback> stoppable_loopback(std::stop_token stop);

}  // namespace vy::node
