// libFuzzer target for the origins the pages' content policy admits: an address from the Hub (a gateway) or
// from the user's settings becomes a source of the policy, so whatever it holds, what is admitted must be
// exactly one origin, "scheme://host[:port]", and the policy must name it as one source and nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/content_policy.h"

namespace {

bool is_origin_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

// One origin, exactly: a known scheme, then a host of origin characters and nothing else (no path, no
// blank, no wildcard, no quote or separator a policy reader would split on).
bool is_one_origin(std::string_view origin) {
  for (std::string_view scheme : {"http://", "https://", "ws://", "wss://"}) {
    if (!origin.starts_with(scheme)) continue;
    std::string_view rest = origin.substr(scheme.size());
    if (rest.empty()) return false;
    for (char c : rest)
      if (!is_origin_char(c)) return false;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string url(reinterpret_cast<const char*>(data), size);
  std::string origin = vy::config::url_origin(url);
  if (!origin.empty() && !is_one_origin(origin)) std::abort();

  // Named as a gateway, it adds its origin and that origin's twin (ws with http, wss with https): two sources.
  std::string admitted = vy::config::admissible_origin(url);
  auto policy = vy::config::policy_directives(vy::config::content_security_policy({{}, "", {}, {url}, ""}));
  std::string connect = policy["connect-src"].get<std::string>();
  std::size_t sources = 0;
  for (std::size_t i = 0; i < connect.size();) {
    std::size_t end = connect.find(' ', i);
    if (end == std::string::npos) end = connect.size();
    if (end > i) ++sources;
    i = end + 1;
  }
  if (sources != (admitted.empty() ? 1u : 3u)) std::abort();  // 'self' and nothing, or the pair
  return 0;
}
