// The app scheme's file server: the app's files with the window's content policy, a page of the app held
// until its window knows the page's setup, and each previewed page once under a policy of its own.
#include "shell/gtk/gtk_scheme.h"

#include <libsoup/soup.h>

#include <utility>
#include <vector>

#include "config/catalogue.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_window.h"
#include "shell/navigation.h"

namespace vy::shell::gtk {
namespace {

// Answers `request` with `body` and `headers` (the body is moved into the response, not copied).
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : headers) soup_message_headers_append(soup, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void fail_request(WebKitURISchemeRequest* request, const std::string& why) {
  GError* e = g_error_new_literal(g_quark_from_static_string("vyagent"), 404, why.c_str());
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* sources = static_cast<SchemeSources*>(data);
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  const std::string uri = raw ? raw : "";
  // A previewed page: once, with the preview's own policy (never the app's), and never cached.
  if (url_has_origin(uri, kPreviewOrigin)) {
    auto html = sources->previews.take(uri);
    if (!html) return fail_request(request, "no such preview");
    return finish_request(request, 200, "text/html; charset=utf-8", std::move(*html),
                          {{"Content-Security-Policy", std::string(kPreviewPolicy)},
                           {"Cache-Control", "no-store"},
                           {"X-Content-Type-Options", "nosniff"}});
  }
  auto res =
      config::serve_web_request(*sources->context->web_files, uri, kAppOrigin, kAppOrigin, sources->warm.get());
  if (!res) return fail_request(request, res.error());
  std::vector<std::pair<std::string, std::string>> headers(res->headers.begin(), res->headers.end());
  // Every file carries the window's policy: documents and workers both take theirs from their response. A
  // page (a document of the app) begins a load of the window: its script and policy are taken now.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* window = view ? static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
  if (window && res->content_type.starts_with("text/html")) {
    if (window->hold_document(request, data)) return;
    window->begin_page_load();
  }
  if (window && !window->content_security_policy().empty())
    headers.emplace_back("Content-Security-Policy", window->content_security_policy());
  finish_request(request, res->status, res->content_type, std::move(res->body), headers);
}

}  // namespace vy::shell::gtk
