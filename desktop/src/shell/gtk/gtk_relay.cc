// Page and native code talking: a page's call through the bridge relay to the app's commands and its answer
// back into the page, and the app's events sent to the pages.
#include <utility>

#include "shell/dispatch.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_main_thread.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/gtk_window.h"

namespace vy::shell::gtk {
namespace {

std::string dump_json(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An answer as a value of the page's script context. A text (a file's Base64, megabytes long) becomes a
// string straight from its bytes: writing it as JSON and parsing that again would walk and copy it twice
// more. Text that is not valid UTF-8 (or holds a NUL) takes the JSON way, which replaces bad sequences.
JSCValue* to_js_value(JSCContext* js, const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
      GBytes* bytes = g_bytes_new_static(text.data(), text.size());
      JSCValue* v = jsc_value_new_string_from_bytes(js, bytes);
      g_bytes_unref(bytes);
      return v;
    }
  }
  std::string text = dump_json(value);
  return jsc_value_new_from_json(js, text.c_str());
}

}  // namespace

gboolean GtkWindowImpl::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer p) {
  auto* self = static_cast<GtkWindowImpl*>(p);
  CommandCall call;
  call.window = self->settings_.label;
  call.origin = self->url();
  call.local_origin = is_app_url(call.origin);
  gchar* text = jsc_value_to_json(value, 0);
  Json msg = text ? Json::parse(text, nullptr, false) : Json();
  g_free(text);
  if (!msg.is_object() || !msg.contains("cmd") || !msg["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed call");
    return TRUE;
  }
  call.name = msg["cmd"].get<std::string>();
  if (msg.contains("args") && msg["args"].is_object()) call.args = msg["args"];
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  webkit_script_message_reply_ref(reply);
  auto answer = [js, reply](Result<Json> r) {
    auto finish = [js, reply, r = std::move(r)] {
      if (r) {
        JSCValue* v = to_js_value(js, *r);
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
      } else {
        webkit_script_message_reply_return_error_message(reply, r.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (on_main_thread())
      finish();
    else
      post(std::move(finish));
  };
  self->app_.handle_call(call, std::move(answer));
  return TRUE;
}

void GtkAppImpl::handle_call(const CommandCall& call, Responder respond) {
  if (call.name == kStorePreviewCommand) return respond(store_preview(call));
  // The developer tools belong to the window the call came from.
  if (call.name == "plugin:webview|internal_toggle_devtools" && call.local_origin &&
      context_->permissions.allows(call.name, call.window, call.local_origin)) {
    auto it = windows_.find(call.window);
    if (it == windows_.end()) return respond(err("window not found"));
    auto shown = it->second->toggle_inspector();
    return respond(shown ? Result<Json>(Json(nullptr)) : Result<Json>(err(shown.error())));
  }
  dispatch_call(*this, builder_.invoke, call, std::move(respond));
}

// {html} -> {url}: the one-time address of a previewed page (see PreviewStore). Only the app's own
// pages may hand one over; what the preview runs never reaches this bridge.
Result<Json> GtkAppImpl::store_preview(const CommandCall& call) {
  if (!call.local_origin) return err(config::PermissionSet::refusal(call.name));
  auto html = call.args.find("html");
  if (html == call.args.end() || !html->is_string())
    return err("invalid args `html` for command `" + call.name + "`: expected a string");
  auto url = previews_.put(html->get<std::string>());
  if (!url) return err(url.error());
  return Json{{"url", *url}};
}

namespace {

std::string event_script(const std::string& event, const Json& payload) {
  return "window.__VY_SHELL__&&window.__VY_SHELL__.__dispatch(" + dump_json(Json(event)) + "," + dump_json(payload) +
         ");";
}

}  // namespace

void GtkAppImpl::emit_where(const std::string& label, const std::string& event, const Json& payload) {
  if (!on_main_thread()) {
    post([this, label, event, payload] { emit_where(label, event, payload); });
    return;
  }
  std::string script = event_script(event, payload);
  for (auto& [l, w] : windows_)
    if (label.empty() || l == label) w->evaluate_in_page(script);
}

void GtkWindowImpl::tell_page(const std::string& event, const Json& payload) {
  evaluate_in_page(event_script(event, payload));
}

void GtkWindowImpl::evaluate_in_page(const std::string& script) {
  // Events carry app data: a page that has navigated away from the app gets none.
  if (!view_ || !is_app_url(url())) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vy::shell::gtk
