// The supervisor's own small HTTP/1.1 client: one GET to 127.0.0.1 with short socket time-outs. It talks
// only to the local node, whose answers are short and carry a Content-Length or a chunked body, so it
// needs no general HTTP library; and only to a server of this same user, since its requests carry the
// node's keys.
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

// Why a request went unsent although the port took the connection: its server is not this user's. Any
// account on the machine may listen on a loopback port, and the node's keys must never reach it.
struct Withheld {
  bool other_user = true;  // false: the system could not tell who holds the port
  std::string reason;      // the system's words, when it could not tell
};

// What one GET came to: the answer (nothing when any step failed), or why nothing was sent.
struct LoopbackReply {
  std::optional<LoopbackResponse> response;
  std::optional<Withheld> withheld;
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

// One GET, sent only when the server end of the connection belongs to this user (judged on the connection
// itself, so a listener that takes the port after the check cannot receive the request). The response is
// nothing when any step fails (refused, timed out, malformed answer). Blocks for at most the time-outs of
// one connect, one write and each read; a request of `stop` ends the connect and the reads within a few
// milliseconds, with nothing.
LoopbackReply http_get_own_loopback(std::uint16_t port, std::string_view path, const std::optional<std::string>& bearer,
                                    const SocketTimeouts& timeouts = {}, std::stop_token stop = {});
// The same without saying why nothing came.
std::optional<LoopbackResponse> http_get_loopback(std::uint16_t port, std::string_view path,
                                                  const std::optional<std::string>& bearer,
                                                  const SocketTimeouts& timeouts = {}, std::stop_token stop = {});

// The network as the supervisor sees it; tests replace it with scripted ports.
class Loopback {
 public:
  virtual ~Loopback() = default;
  // One GET, as http_get_own_loopback: never sent to a server of another user.
  virtual LoopbackReply get(std::uint16_t port, std::string_view path, const std::optional<std::string>& bearer) = 0;
  // Whether a TCP connection to the port is accepted within `timeout` (it is closed again at once).
  virtual bool connects(std::uint16_t port, std::chrono::milliseconds timeout) = 0;
};

// Real sockets with the product's time-outs.
Loopback& system_loopback();
// The same, whose connects and reads end within a few milliseconds of a request of `stop`.
std::unique_ptr<Loopback> stoppable_loopback(std::stop_token stop);

}  // namespace vy::node
