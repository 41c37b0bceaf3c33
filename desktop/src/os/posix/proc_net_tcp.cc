#include "os/posix/proc_net_tcp.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace vy::os::posix {
namespace {

constexpr unsigned kTimeWait = 6;

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && !(line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\r')) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <class Number>
std::optional<Number> number(std::string_view text, int base) {
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "0100007F:1F90" (IPv4) or 32 hex digits and the port (IPv6). The kernel prints each 32-bit word of the
// address as a number in the machine's own byte order, so the word's bytes in memory are the address's
// bytes on the wire.
std::optional<TcpEndpoint> endpoint(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view hex = text.substr(0, colon);
  auto port = number<std::uint16_t>(text.substr(colon + 1), 16);
  if (!port || text.size() - colon - 1 != 4) return std::nullopt;
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t w = 0; w < hex.size() / 8; ++w) {
    auto word = number<std::uint32_t>(hex.substr(w * 8, 8), 16);
    if (!word) return std::nullopt;
    std::memcpy(bytes.data() + w * 4, &*word, 4);
  }
  if (hex.size() == 32) return TcpEndpoint{bytes, *port};
  return ipv4_endpoint({bytes[0], bytes[1], bytes[2], bytes[3]}, *port);
}

}  // namespace

TcpEndpoint ipv4_endpoint(std::array<std::uint8_t, 4> address, std::uint16_t port) {
  TcpEndpoint e;
  e.address[10] = e.address[11] = 0xFF;
  std::memcpy(e.address.data() + 12, address.data(), 4);
  e.port = port;
  return e;
}

std::optional<TcpSocketLine> parse_tcp_socket_line(std::string_view line) {
  // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
  auto f = fields_of(line);
  if (f.size() < 10 || f[0].empty() || f[0].back() != ':') return std::nullopt;
  auto local = endpoint(f[1]);
  auto remote = endpoint(f[2]);
  auto state = number<unsigned>(f[3], 16);
  auto uid = number<std::uint32_t>(f[7], 10);
  if (!local || !remote || !state || !uid) return std::nullopt;
  return TcpSocketLine{*local, *remote, *state, *uid};
}

bool is_live_socket(const TcpSocketLine& line, const TcpEndpoint& local, const TcpEndpoint& remote) {
  return line.state != kTimeWait && line.local == local && line.remote == remote;
}

}  // namespace vy::os::posix
