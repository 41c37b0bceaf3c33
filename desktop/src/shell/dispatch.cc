#include "shell/dispatch.h"

namespace vy::shell {
namespace {

Json to_json(Point p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json to_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }

template <class T>
Result<Json> as_json(Result<T> r) {
  if (!r) return err(r.error());
  return Json(to_json(*r));
}

Result<Json> done(Result<void> r) {
  if (!r) return err(r.error());
  return Json(nullptr);
}

// The built-in commands the web app uses. Other permitted keys exist in the permission set for the shell's
// page API, but nothing in this program calls them.
Result<Json> run_builtin(App& app, const CommandCall& call, std::string_view key) {
  const auto& ctx = app.context();
  if (key == "app|version") return Json(ctx.package.version);
  if (key == "app|name") return Json(ctx.package.name);
  if (key == "app|identifier") return Json(ctx.identifier);

  if (key.starts_with("window|")) {
    Window* w = app.window(call.window);
    if (!w) return err("window not found");
    auto cmd = key.substr(7);
    if (cmd == "show") return done(w->show());
    if (cmd == "hide") return done(w->hide());
    if (cmd == "set_focus") return done(w->set_focus());
    if (cmd == "unminimize") return done(w->unminimize());
    if (cmd == "start_dragging") return done(w->start_dragging());
    if (cmd == "is_visible") {
      auto v = w->is_visible();
      if (!v) return err(v.error());
      return Json(*v);
    }
    if (cmd == "scale_factor") {
      auto v = w->scale_factor();
      if (!v) return err(v.error());
      return Json(*v);
    }
    if (cmd == "outer_position") {
      auto v = w->outer_position();
      if (!v) return err(v.error());
      return to_json(*v);
    }
    if (cmd == "inner_size") {
      auto v = w->inner_size();
      if (!v) return err(v.error());
      return to_json(*v);
    }
  }
  return err(std::string(kBuiltinPrefix) + std::string(key) + " is not available in this shell");
}

}  // namespace

void dispatch_call(App& app, const InvokeHandler& handler, const CommandCall& call, Responder respond) {
  // The app's own commands hand out keys and touch files: only the app's own pages may call them. The shell
  // never exposes the bridge elsewhere, so this only holds the line should that ever change.
  if (!call.local_origin) {
    respond(err(config::PermissionSet::refusal(call.name)));
    return;
  }
  if (call.name.starts_with(kBuiltinPrefix)) {
    if (!app.context().permissions.allows(call.name, call.window, call.local_origin)) {
      respond(err(config::PermissionSet::refusal(call.name)));
      return;
    }
    respond(run_builtin(app, call, std::string_view(call.name).substr(kBuiltinPrefix.size())));
    return;
  }
  if (!handler) {
    respond(err("Command " + call.name + " not found"));
    return;
  }
  handler(app, call, std::move(respond));
}

}  // namespace vy::shell
