/*
 * Answers page requests from Brotli-compressed files held in memory. A request URL is reduced to a
 * path, decoded and turned into a key, which is tried with a few suffixes before falling back to
 * "/index.html". The body comes from the files decoded ahead when it is there, otherwise it is
 * decompressed on the spot, and its content type is judged from its first bytes and then from the
 * extension. Lookups are binary searches, so they rely on the constructor having sorted the
 * entries; nothing here changes them afterwards.
 */
#include "config/catalogue.h"

#include "config/warm_files.h"

#include "core/utf8.h"
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vy::config {
namespace {

// The search gives the first key not below the one asked for, which may be a different key, hence
// the equality test. The pointer is into `files` and lasts only as long as that vector is left
// unchanged.
const WebFile* find_entry(const std::vector<WebFile>& files, std::string_view key) {
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const WebFile& f, std::string_view k) { return f.key < k; });
  return it != files.end() && it->key == key ? &*it : nullptr;
}


// Returns -1 for a character that is not a hex digit, which the decoder uses to leave a "%" alone.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" with two hex digits is a byte; any other "%" stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Both digits must lie inside the input, so a "%4" at the end is copied as it is. Decoding is
    // a single pass: "%2541" becomes "%41", not "A".
    if (in[i] == '%' && i + 2 < in.size()) {
      int h = hex_value(in[i + 1]), l = hex_value(in[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        // The loop's own increment steps over the third character.
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// "/" and the path's parts; "\" separates too, empty parts drop out, "." and ".." stay as they are
// (keys are exact names in a table, so nothing can climb out of it).
std::string key_for(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed like the others: "a//b\c/" becomes
  // "/a/b/c".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start) {
        key += '/';
        key.append(path.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return key.empty() ? "/" : key;
}

// Only `s` is folded to upper case, so `prefix` must already be in upper case or it never matches.
bool ascii_ieq_prefix(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != prefix[i]) return false;
  }
  return true;
}

// An HTML document by its first tag, after leading white space; the tag must end with a space or ">".
bool looks_like_html(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size() &&
         (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r' || body[i] == '\f')) {
    ++i;
  }
  std::string_view rest = body.substr(i);
  static constexpr std::array<std::string_view, 17> kTags = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (std::string_view tag : kTags) {
    // A byte must follow the tag, so a body that ends right after "<P" does not count. The check
    // also keeps "<B" from matching "<BODY", so the order of the table does not matter.
    if (ascii_ieq_prefix(rest, tag) && rest.size() > tag.size() &&
        (rest[tag.size()] == ' ' || rest[tag.size()] == '>')) {
      return true;
    }
  }
  return false;
}

// Recognises a body by its leading bytes, or answers nothing. The literals need their sv suffix:
// the sfnt signature starts with a NUL, and as a plain C string it would be an empty prefix that
// matches every body.
std::optional<std::string_view> sniff(std::string_view body) {
  using namespace std::string_view_literals;
  if (body.starts_with("\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (body.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (body.starts_with("GIF87a"sv) || body.starts_with("GIF89a"sv)) return "image/gif";
  // RIFF is a container for several formats, and bytes 8 to 11 name the one inside. The length
  // test comes first because substr throws when its start is past the end.
  if (body.size() >= 12 && body.starts_with("RIFF"sv) && body.substr(8, 4) == "WEBP"sv) return "image/webp";
  if (body.starts_with("wOFF"sv) || body.starts_with("wOF2"sv)) return "application/font-woff";
  if (body.starts_with("\x00\x01\x00\x00"sv) || body.starts_with("OTTO"sv)) {
    return "application/font-sfnt";
  }
  if (looks_like_html(body)) return "text/html";
  return std::nullopt;
}

// Looks for the dot in the last path part only, so "/v1.2/page" has no extension. No extension, or
// one not in the table, gives "text/html"; the comparison is case-sensitive.
std::string_view by_extension(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string_view ext = name.substr(dot + 1);
  struct Type {
    std::string_view ext, type;
  };
  static constexpr std::array<Type, 16> kTypes = {{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const Type& t : kTypes) {
    if (t.ext == ext) return t.type;
  }
  return "text/html";
}

}  // namespace

Catalogue::Catalogue(std::vector<WebFile> files, std::vector<std::string> script_hashes)
    : files_(std::move(files)), script_hashes_(std::move(script_hashes)) {
  // find_entry depends on this order. With duplicate keys only one entry would ever be found, and
  // the sort does not settle which.
  std::sort(files_.begin(), files_.end(), [](const WebFile& a, const WebFile& b) { return a.key < b.key; });
}

bool Catalogue::contains(std::string_view key) const { return find_entry(files_, key) != nullptr; }

std::optional<std::string> Catalogue::get(std::string_view key) const {
  const WebFile* file = find_entry(files_, key);
  if (!file) return std::nullopt;
  // Decoded on every call into the caller's own buffer: nothing is cached and nothing is shared, so
  // concurrent requests need no lock.
  std::string out(file->decoded_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file->data.size(), file->data.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream that decodes to fewer bytes than recorded is refused as well. The caller gets the
  // same empty answer for a missing and a damaged entry, so serve_web_request checks contains
  // first to tell them apart.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file->decoded_size) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view path, std::string_view body) {
  // An SVG file is XML text: sniffing could take it for something else, so its extension decides.
  if (!path.ends_with(".svg")) {
    // The bytes win over the extension; only when they tell nothing does the extension count.
    if (auto sniffed = sniff(body)) return std::string(*sniffed);
  }
  return std::string(by_extension(path));
}

Result<WebResponse> serve_web_request(const Catalogue& catalogue, std::string_view url,
                                      std::string_view app_origin, std::string_view window_origin,
                                      WarmFiles* warm) {
  // The query and fragment are cut before percent-decoding, so an encoded "%3F" stays part of the
  // file name.
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  // A URL outside the app's origin is left with an empty path and so is answered with the index
  // page.
  path = path.starts_with(app_origin) ? path.substr(app_origin.size()) : std::string_view();
  if (path.ends_with('/')) path.remove_suffix(1);
  // Decoded bytes need not be valid UTF-8, so they are repaired after decoding, not before.
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }

  const std::string key = key_for(decoded);
  // Exact name first, most general last: "/settings" tries "/settings", "/settings.html",
  // "/settings/index.html" and then "/index.html", so a page address without a file of its own
  // still gets the app. `served` points into this array.
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html", "/index.html"};
  const std::string* served = nullptr;
  for (const std::string& candidate : candidates) {
    if (catalogue.contains(candidate)) {
      served = &candidate;
      break;
    }
  }
  if (!served) return err("the web files hold no \"/index.html\" to answer \"" + std::string(url) + "\"");

  std::optional<std::string> body = warm ? warm->take(*served) : std::nullopt;
  // Covers both a caller without warm files and an entry that is not among them.
  if (!body) body = catalogue.get(*served);
  if (!body) return err("the embedded web file \"" + *served + "\" is damaged");

  WebResponse response;
  response.status = 200;
  response.body = served->ends_with(".html") ? utf8_lossy(*body) : std::move(*body);
  // Must follow the line above, which may have moved `body` away. The path used is the one asked
  // for, not the key that was served.
  response.content_type = content_type_for(decoded, response.body);
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
  return response;
}

}  // namespace vy::config
