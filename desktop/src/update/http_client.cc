/*
 * Runs one blocking GET through libcurl and hands the final response to the caller's sink while it
 * arrives. http_get sets up the easy handle, then perform drives it while curl calls back into
 * on_header, on_body and on_progress. Those callbacks share one Transfer, which gathers the head
 * of the current response, remembers whether the sink was given it and records why a transfer was
 * ended from this side. Afterwards http_get turns those flags and curl's result code into the
 * outcome.
 */
#include "update/http_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>

#include "os/capabilities.h"
#include "update/curl_library.h"

namespace vy::update {
namespace {

// Large reads keep the per-chunk work (file write, progress report) small next to the bytes moved.
constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kMaxRedirects = 10;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Only A to Z change, so the result does not depend on the locale. on_header lowers header names
// with it, which lets is_final find "location" however the server spelled it.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The state the callbacks share during one http_get call. It only points at the sink and the curl
// handle, so both must outlive the transfer. Each status line starts `head` afresh, while
// `head_seen` stays set once the sink was asked.
struct Transfer {
  const CurlLibrary* api = nullptr;
  CURL* curl = nullptr;
  HttpSink* sink = nullptr;
  HttpHead head;
  bool head_seen = false;
  bool sink_aborted = false;
  // The stall watch: when the body count last moved.
  std::chrono::milliseconds stall_timeout{};
  // Starts at construction, so time spent before the first byte counts towards the stall timeout
  // as well.
  std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
  curl_off_t last_count = 0;
  bool stalled = false;

  // The head of a response that curl is about to follow to another address is not the sink's.
  bool is_final() const {
    // A 1xx answer precedes the real one. A 3xx counts as a redirect only with a Location, so a
    // 304 without one is final and reaches the sink.
    if (head.status >= 100 && head.status < 200) return false;
    bool redirect = head.status >= 300 && head.status < 400 && head.headers.count("location");
    return !redirect;
  }

  bool deliver_head() {
    // Set before the call, so a sink that refuses the head is not offered it a second time.
    head_seen = true;
    if (!sink->on_head(head)) {
      sink_aborted = true;
      return false;
    }
    return true;
  }
};

// curl passes one complete header line per call, not zero-terminated. Answering less than its full
// length makes curl abort the transfer, which is how a refused head stops it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response begins (a redirect or an interim answer came before).
    t->head = HttpHead{};
    // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found", and parsing stops at its space
    // with 404. Without a readable number the status stays 0.
    size_t space = line.find(' ');
    std::string_view rest = trim(space == std::string_view::npos ? std::string_view() : line.substr(space));
    long status = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), status);
    t->head.status = status;
    return n;
  }
  if (trim(line).empty()) {
    if (!t->head_seen && t->is_final() && !t->deliver_head()) return 0;
    return n;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    t->head.headers[lower(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // If body bytes come before a head was delivered, the sink first gets one with curl's own
  // status, so it sees no body without a head.
  if (!t->head_seen) {
    long status = 0;
    t->api->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->head.status = status;
    if (!t->deliver_head()) return 0;
  }
  if (!t->sink->on_body({reinterpret_cast<const std::uint8_t*>(data), n})) {
    t->sink_aborted = true;
    return 0;
  }
  return n;
}

// Called by curl at least about once a second, also while nothing arrives. curl's own low-speed limit
// averages over several seconds and so reacts late; this watches the byte count itself.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  // Any difference counts as movement, a smaller count too, because a redirect's next request can
  // count from zero again.
  if (received != t->last_count) {
    t->last_count = received;
    t->last_data = now;
    return 0;
  }
  // A nonzero answer makes curl end with its general callback error; `stalled` lets http_get name
  // the real cause instead.
  if (now - t->last_data >= t->stall_timeout) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

// Whole seconds read as seconds: 60000 gives "60 s", while 1500 gives "1500 ms".
std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// The deleters carry the function table because libcurl is loaded at run time and its clean-up
// calls are reached only through these pointers.
struct CurlDeleter {
  const CurlLibrary* api;
  void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct SlistDeleter {
  const CurlLibrary* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

struct MultiDeleter {
  const CurlLibrary* api;
  void operator()(CURLM* m) const { api->multi_cleanup(m); }
};

// Runs the transfer through a multi handle so that a stop request wakes the wait for the network at once
// (the progress callback alone could take a second to notice). `cancelled` tells whether it did.
CURLcode perform(const CurlLibrary& api, CURL* c, const std::stop_token& stop, bool& cancelled) {
  if (stop.stop_requested()) {
    cancelled = true;
    return CURLE_ABORTED_BY_CALLBACK;
  }
  std::unique_ptr<CURLM, MultiDeleter> multi(api.multi_init(), MultiDeleter{&api});
  // Without a usable multi handle the transfer still runs, through curl's blocking call, and
  // `cancelled` stays false.
  if (!multi || api.multi_add_handle(multi.get(), c) != CURLM_OK) return api.easy_perform(c);
  CURLcode result = CURLE_OK;
  {
    // A wake-up sent between the stop check and the poll is not lost, since curl applies it to the
    // next poll. The enclosing block destroys this callback before the multi handle goes; its
    // destructor waits for a call running on another thread, so multi_wakeup cannot meet a freed
    // handle.
    std::stop_callback wake(stop, [&api, m = multi.get()] { api.multi_wakeup(m); });
    int running = 1;
    while (running) {
      CURLMcode mc = api.multi_perform(multi.get(), &running);
      if (mc != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
      // Checked after each round of work, so a stop that arrives just as the transfer completes
      // still reports it as cancelled.
      if (stop.stop_requested()) {
        cancelled = true;
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      if (running && api.multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
    }
    // CURLM_OK speaks only for the multi handle. The transfer's own result, such as a failed
    // connection, comes in its completion message.
    if (!cancelled && result == CURLE_OK) {
      int left = 0;
      while (CURLMsg* msg = api.multi_info_read(multi.get(), &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) result = msg->data.result;
    }
  }
  // The easy handle has to leave the multi handle before the latter is cleaned up on return; the
  // caller still owns it and queries it afterwards.
  api.multi_remove_handle(multi.get(), c);
  return result;
}

}  // namespace

HttpOutcome http_get(const std::string& url, const std::vector<std::string>& extra_headers,
                     const HttpOptions& options, HttpSink& sink) {
  HttpOutcome out;
  std::string unavailable;
  const CurlLibrary* api = curl_library(unavailable);
  if (!api) {
    out.client_failed = true;
    out.error = unavailable;
    return out;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
  if (!curl) {
    out.client_failed = true;
    out.error = "the HTTP library could not create a transfer";
    return out;
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(nullptr, SlistDeleter{api});
  for (const auto& h : extra_headers) {
    // On failure the old list is untouched and still owned. On success the returned head may be
    // the very pointer already held, so ownership is released before the reset, which would
    // otherwise free the list it is given.
    curl_slist* next = api->slist_append(headers.get(), h.c_str());
    if (!next) {
      out.client_failed = true;
      out.error = "out of memory";
      return out;
    }
    (void)headers.release();
    headers.reset(next);
  }

  Transfer t;
  t.api = api;
  t.curl = curl.get();
  t.sink = &sink;
  t.stall_timeout = options.stall_timeout;
  char error_text[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  CURLcode set = CURLE_OK;
  // The first option that fails sticks and the later ones are skipped. curl reads the value as a
  // variadic argument, so numbers must be passed as exactly long, hence 1L and the casts.
  auto opt = [&](CURLoption o, auto value) {
    if (set == CURLE_OK) set = api->easy_setopt(c, o, value);
  };
  opt(CURLOPT_URL, url.c_str());
  opt(CURLOPT_USERAGENT, options.user_agent.c_str());
  opt(CURLOPT_HTTPHEADER, headers.get());
  AllowedProtocols protocols = allowed_protocols(url);
  opt(CURLOPT_PROTOCOLS_STR, protocols.first);
  opt(CURLOPT_REDIR_PROTOCOLS_STR, protocols.redirects);
  opt(CURLOPT_FOLLOWLOCATION, 1L);
  opt(CURLOPT_MAXREDIRS, kMaxRedirects);
  opt(CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count() * 1000));
  opt(CURLOPT_NOPROGRESS, 0L);
  opt(CURLOPT_XFERINFOFUNCTION, on_progress);
  opt(CURLOPT_XFERINFODATA, &t);
  opt(CURLOPT_BUFFERSIZE, kReceiveBuffer);
  opt(CURLOPT_ERRORBUFFER, error_text);
  opt(CURLOPT_HEADERFUNCTION, on_header);
  opt(CURLOPT_HEADERDATA, &t);
  opt(CURLOPT_WRITEFUNCTION, on_body);
  opt(CURLOPT_WRITEDATA, &t);
  if (os::tls_uses_system_certificate_store()) opt(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  if (set != CURLE_OK) {
    out.client_failed = true;
    out.error = api->easy_strerror(set);
    return out;
  }

  CURLcode res = perform(*api, c, options.stop, out.cancelled);
  // A transfer can succeed without either callback having delivered a head. The sink still gets
  // one here, and its refusal is reported below although curl saw no error.
  if (res == CURLE_OK && !t.head_seen) {
    long status = 0;
    api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    t.head.status = status;
    t.deliver_head();
  }
  out.head_seen = t.head_seen;
  out.sink_aborted = t.sink_aborted;
  // The order matters: a cancelled or refused transfer also leaves curl with an error code, which
  // would hide the actual reason.
  if (out.cancelled) {
    out.error = "cancelled: the program is quitting";
  } else if (t.sink_aborted) {
    out.error = "aborted";
  } else if (res != CURLE_OK) {
    out.cut_short = res == CURLE_PARTIAL_FILE;
    std::string_view text = error_text[0] ? std::string_view(error_text) : api->easy_strerror(res);
    if (t.stalled)
      out.error = "no data received for " + duration_text(options.stall_timeout) + " (the connection stalled)";
    else
      out.error = std::string(text);
  }
  return out;
}

AllowedProtocols allowed_protocols(std::string_view url) {
  std::string scheme = lower(url.substr(0, std::min<size_t>(url.size(), 8)));
  if (scheme == "https://") return {"https", "https"};
  return {"http,https", "http,https"};
}

std::string status_text(long status) {
  static const std::map<long, const char*> kPhrases = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
      {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
      {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  auto it = kPhrases.find(status);
  return std::to_string(status) + " " + (it == kPhrases.end() ? "<unknown status code>" : it->second);
}

std::optional<std::uint64_t> header_number(std::string_view value) {
  // Checked before trimming, so a CR or LF at either end is refused rather than trimmed away.
  for (char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  value = trim(value);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // The whole value must be used up: "12 34" and "10x" stop early, "-1" does not parse, and
  // 18446744073709551616 is out of range by one.
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

}  // namespace vy::update
