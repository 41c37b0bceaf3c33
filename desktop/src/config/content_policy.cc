#include "config/content_policy.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vy::config {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Case-insensitive search for `what` (lower case) from `from`.
std::size_t find_ci(std::string_view text, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < what.size() && match; ++j)
      match = std::tolower(static_cast<unsigned char>(text[i + j])) == what[j];
    if (match) return i;
  }
  return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The end of a start tag that begins at `from` (just after its name): the ">" outside quoted values.
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < html.size(); ++i) {
    char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the attributes of a start tag name `src` (values in quotes are skipped).
bool has_src_attribute(std::string_view attrs) {
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    std::size_t name_start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    std::string name = lower(attrs.substr(name_start, i - name_start));
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        char q = attrs[i++];
        while (i < attrs.size() && attrs[i] != q) ++i;
        ++i;
      } else {
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
      }
    }
    if (name == "src") return true;
    if (i == name_start) ++i;  // never stall on a stray character
  }
  return false;
}

std::string sha256_source(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normalized += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normalized += text[i];
    }
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(normalized.data()), normalized.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "sha256-" + std::string(b64);
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while ((at = find_ci(html, "<script", at)) != std::string_view::npos) {
    std::size_t name_end = at + 7;
    if (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '>' && html[name_end] != '/') {
      at = name_end;  // "<scripts>" or the like
      continue;
    }
    std::size_t end = tag_end(html, name_end);
    if (end == std::string_view::npos) break;
    std::size_t close = find_ci(html, "</script", end + 1);
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(name_end, end - name_end)))
      hashes.push_back(sha256_source(html.substr(end + 1, close - end - 1)));
    at = close + 8;
  }
  return hashes;
}

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host an origin may name: a DNS name or IPv4 address (labels of 1 to 63 letters, digits and '-', joined
// by single dots), or an IPv6 address in brackets. Nothing else: no wildcard, blank, control character or
// other byte that a policy's reader could take for the end of one source and the start of another.
bool is_plain_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    std::string_view inner = host.substr(1, host.size() - 2);
    return host.size() >= 4 && host.back() == ']' && inner.find(':') != std::string_view::npos &&
           inner.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  }
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if ((is_ascii_alnum(c) || c == '-') && ++label <= 63) {
      continue;
    } else {
      return false;
    }
  }
  return label > 0;
}

bool is_plain_port(std::string_view port) {
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

}  // namespace

std::string url_origin(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string scheme = lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https" && scheme != "ws" && scheme != "wss") return {};
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Exactly host[:port]: no credentials, and nothing the policy would read as another source or directive.
  std::size_t host_end = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  if (host_end == 0 || host_end > authority.size()) host_end = authority.size();
  std::string_view host = authority.substr(0, host_end);
  std::string_view port = authority.substr(host_end);
  if (!is_plain_host(host)) return {};
  if (!port.empty() && (port.front() != ':' || !is_plain_port(port.substr(1)))) return {};
  return scheme + "://" + lower(authority);
}

bool is_loopback_origin(std::string_view origin) {
  auto sep = origin.find("://");
  if (sep == std::string_view::npos) return false;
  std::string_view authority = origin.substr(sep + 3);
  std::string_view host = authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1)
                                                     : authority.substr(0, authority.find(':'));
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t i = 0; i <= host.size(); ++parts) {
    std::size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255)
      return false;
    i = end + 1;
  }
  return parts == 4;
}

std::string admissible_origin(std::string_view url) {
  std::string origin = url_origin(url);
  if (origin.starts_with("https://") || origin.starts_with("wss://")) return origin;
  if (!origin.empty() && is_loopback_origin(origin)) return origin;
  return {};
}

namespace {

// The same origin in the other protocol of the pair: http(s) with ws(s).
std::string twin_origin(const std::string& origin) {
  for (auto [a, b] : {std::pair{"https://", "wss://"}, {"http://", "ws://"}, {"wss://", "https://"}, {"ws://", "http://"}})
    if (origin.starts_with(a)) return b + origin.substr(std::string_view(a).size());
  return {};
}

void add_once(std::vector<std::string>& list, const std::string& source) {
  if (!source.empty() && std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
}

}  // namespace

std::string content_security_policy(const ContentPolicyInputs& in) {
  std::vector<std::string> connect, media;
  // The node's API and its event streams.
  std::string node = admissible_origin(in.node_http);
  add_once(connect, node);
  add_once(connect, twin_origin(node));
  add_once(media, node);
  for (const auto& hub : in.hub_urls) {
    std::string origin = admissible_origin(hub);
    add_once(connect, origin);
    add_once(connect, twin_origin(origin));
  }
  for (const auto& gateway : in.gateway_urls) {
    std::string origin = admissible_origin(gateway);
    add_once(connect, origin);
    add_once(connect, twin_origin(origin));
    add_once(media, origin.starts_with("ws") ? twin_origin(origin) : origin);
  }

  std::string scripts = "script-src 'self'";
  for (const auto& h : in.script_hashes) scripts += " '" + h + "'";
  std::string connect_src = "connect-src 'self'";
  for (const auto& o : connect) connect_src += " " + o;
  std::string media_src = "media-src 'self' data: blob:";
  for (const auto& o : media) media_src += " " + o;
  std::string local_images = "'self' data: blob:" + (node.empty() ? std::string() : " " + node);
  // The preview origin is the shell's own constant; still, only a bare scheme://host goes into the text.
  std::string frames = "frame-src 'self' blob: data:";
  if (in.preview_origin.find_first_of(" \t\r\n;,'\"\\") == std::string::npos &&
      in.preview_origin.find("://") != std::string::npos)
    frames += " " + in.preview_origin;

  return "default-src 'self'; " + scripts + "; " +
         // Styles stay open to inline use: the entry pages' boot styles, KaTeX and the terminal set them,
         // and a style cannot read or send anything by itself.
         "style-src 'self' 'unsafe-inline'; " +
         // Images of other hosts load only when the user asks for them (the page shows a placeholder).
         "img-src " + local_images + " http: https:; " + "font-src 'self' data:; " + media_src + "; " +
         connect_src + "; worker-src 'self' blob:; " + frames + "; object-src 'none'; " +
         "base-uri 'self'; form-action 'none'; frame-ancestors 'none'";
}

nlohmann::ordered_json policy_directives(std::string_view policy) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  while (!policy.empty()) {
    std::size_t end = policy.find(';');
    std::string_view directive = policy.substr(0, end);
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
    while (directive.starts_with(' ')) directive.remove_prefix(1);
    std::size_t space = directive.find(' ');
    if (directive.empty()) continue;
    out[std::string(directive.substr(0, space))] =
        space == std::string_view::npos ? std::string() : std::string(directive.substr(space + 1));
  }
  return out;
}

}  // namespace vy::config
