#include "node/loopback.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

#include "node/text.h"
#include "os/tcp.h"

namespace vy::node {
namespace {

constexpr size_t kReadPiece = 4096;
constexpr size_t kBufferLimit = 65536;

// Unsigned number in `base` with at most one leading "+"; nothing for an empty field, a lone sign, any
// other character or an overflow.
std::optional<uint64_t> parse_unsigned(std::string_view text, int base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string loopback_request(uint16_t port, std::string_view path, const std::optional<std::string>& bearer) {
  std::string req =
      "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
  if (bearer) req += "Authorization: Bearer " + *bearer + "\r\n";
  req += "\r\n";
  return req;
}

bool loopback_response_complete(std::string_view received) {
  size_t split = received.find("\r\n\r\n");
  if (split == std::string_view::npos) return false;
  std::string head = ascii_lower(received.substr(0, split));
  std::string_view body = received.substr(split + 4);
  // Head-wide, as the node's answers need nothing finer: any "chunked" after a transfer-encoding header.
  if (head.find("transfer-encoding:") != std::string::npos && head.find("chunked") != std::string::npos)
    return body.find("\r\n0\r\n\r\n") != std::string_view::npos || starts_with(body, "0\r\n\r\n");
  for (std::string_view line : split_lines(head)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 15 || !starts_with(line, "content-length:")) continue;
    // A value that is not a number counts as 0: the answer is complete at once.
    uint64_t length = parse_unsigned(trim(line.substr(15)), 10).value_or(0);
    return body.size() >= length;
  }
  return false;
}

std::string decode_chunked_body(std::string_view rest) {
  std::string out;
  for (;;) {
    size_t eol = rest.find("\r\n");
    if (eol == std::string_view::npos) break;
    std::string_view size_line = rest.substr(0, eol);
    if (size_t semi = size_line.find(';'); semi != std::string_view::npos) size_line = size_line.substr(0, semi);
    auto size = parse_unsigned(trim(size_line), 16);
    if (!size || *size == 0) break;
    rest.remove_prefix(eol + 2);
    if (rest.size() < *size) break;  // an incomplete chunk is dropped
    out.append(rest.substr(0, *size));
    rest.remove_prefix(*size);
    if (starts_with(rest, "\r\n")) rest.remove_prefix(2);
  }
  return out;
}

std::optional<LoopbackResponse> parse_loopback_response(std::string_view received) {
  std::string_view first = received.substr(0, received.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  // The second white-space separated word.
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  size_t i = 0;
  while (i < first.size() && is_space(first[i])) ++i;
  while (i < first.size() && !is_space(first[i])) ++i;
  while (i < first.size() && is_space(first[i])) ++i;
  size_t j = i;
  while (j < first.size() && !is_space(first[j])) ++j;
  std::string_view word = first.substr(i, j - i);
  uint16_t status = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), status);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;

  size_t split = received.find("\r\n\r\n");
  std::string_view head = split == std::string_view::npos ? received : received.substr(0, split);
  std::string_view body = split == std::string_view::npos ? std::string_view() : received.substr(split + 4);
  bool chunked = false;
  for (std::string_view line : split_lines(head)) {
    std::string lower = ascii_lower(line);
    if (starts_with(lower, "transfer-encoding:") && lower.find("chunked") != std::string::npos) chunked = true;
  }
  return LoopbackResponse{status, lossy_utf8(chunked ? decode_chunked_body(body) : std::string(body))};
}

namespace {

// Whether data (or the end) can be read now, waiting up to `timeout` but looking at `stop` every few
// milliseconds; nothing once a stop is requested.
std::optional<bool> wait_for_data(os::TcpStream& stream, std::chrono::milliseconds timeout, const std::stop_token& stop) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (stop.stop_requested()) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto slice = std::clamp(left, std::chrono::milliseconds(0), os::kStopCheck);
    auto ready = stream.wait_readable(slice);
    if (!ready || *ready) return true;  // an error shows at the read
    if (left <= slice) return false;
  }
}

}  // namespace

LoopbackReply http_get_own_loopback(uint16_t port, std::string_view path, const std::optional<std::string>& bearer,
                                    const SocketTimeouts& timeouts, std::stop_token stop) {
  auto stream = os::connect_loopback(port, timeouts.connect, stop);
  if (!stream) return {};
  // Even a request without a key is withheld: what such a server answers must not decide which port the
  // program takes for its node (and then hands the keys to).
  auto ours = stream->peer_is_this_user();
  if (!ours) return {std::nullopt, Withheld{false, ours.error()}};
  if (!*ours) return {std::nullopt, Withheld{true, {}}};
  if (!stream->set_timeouts(timeouts.read, timeouts.write)) return {};
  if (!stream->write_all(loopback_request(port, path, bearer))) return {};
  std::string received;
  char piece[kReadPiece];
  for (;;) {
    auto readable = wait_for_data(*stream, timeouts.read, stop);
    if (!readable) return {};  // the program quits: nobody waits for the answer any more
    if (!*readable) break;     // the read time-out
    // A failed read after some data is no failure: what came is parsed.
    auto got = stream->read_some(piece, sizeof piece);
    if (!got || *got == 0) break;
    received.append(piece, *got);
    if (received.size() > kBufferLimit || loopback_response_complete(received)) break;
  }
  return {parse_loopback_response(received), std::nullopt};
}

std::optional<LoopbackResponse> http_get_loopback(uint16_t port, std::string_view path,
                                                  const std::optional<std::string>& bearer,
                                                  const SocketTimeouts& timeouts, std::stop_token stop) {
  return http_get_own_loopback(port, path, bearer, timeouts, std::move(stop)).response;
}

namespace {

class SocketLoopback final : public Loopback {
 public:
  explicit SocketLoopback(std::stop_token stop = {}) : stop_(std::move(stop)) {}
  LoopbackReply get(uint16_t port, std::string_view path, const std::optional<std::string>& bearer) override {
    return http_get_own_loopback(port, path, bearer, {}, stop_);
  }
  bool connects(uint16_t port, std::chrono::milliseconds timeout) override {
    return os::connect_loopback(port, timeout, stop_).ok();
  }

 private:
  std::stop_token stop_;
};

}  // namespace

Loopback& system_loopback() {
  static SocketLoopback loopback;
  return loopback;
}

std::unique_ptr<Loopback> stoppable_loopback(std::stop_token stop) {
  return std::make_unique<SocketLoopback>(std::move(stop));
}

}  // namespace vy::node
