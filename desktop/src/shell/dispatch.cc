#include "shell/dispatch.h"

namespace vy::shell {
namespace {

Json to_json(Point p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json to_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }
Json to_json(const Rect& r) { return Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}; }
Json to_json(const Monitor& m) {
  return Json{{"name", m.name}, {"bounds", to_json(m.bounds)}, {"workArea", to_json(m.work_area)}, {"scaleFactor", m.scale}};
}
Json to_json(bool b) { return Json(b); }
Json to_json(double d) { return Json(d); }
Json to_json(const std::optional<Monitor>& m) { return m ? to_json(*m) : Json(nullptr); }
Json to_json(const std::optional<Point>& p) { return p ? to_json(*p) : Json(nullptr); }

template <class T>
Result<Json> as_json(Result<T> r) {
  if (!r) return err(r.error());
  return Json(to_json(*r));
}

Result<Json> text_arg(const CommandCall& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string())
    return err("invalid args `" + std::string(key) + "` for command `" + call.name + "`: expected a string");
  return Json(*it);
}

Result<Json> done(Result<void> r) {
  if (!r) return err(r.error());
  return Json(nullptr);
}

// The built-in commands this shell carries out. Every other permitted key answers "not available": the
// page API offers it, but this shell has no such facility (menus, images, tray objects of the page's own).
Result<Json> run_builtin(App& app, const CommandCall& call, std::string_view key) {
  const auto& ctx = app.context();
  if (key == "app|version") return Json(ctx.package.version);
  if (key == "app|name") return Json(ctx.package.name);
  if (key == "app|identifier") return Json(ctx.identifier);
  if (key == "app|supports_multiple_windows") return Json(false);

  if (key == "autostart|is_enabled") return as_json(app.autostart().is_enabled());
  if (key == "autostart|enable") return done(app.autostart().enable());
  if (key == "autostart|disable") return done(app.autostart().disable());

  // A page's own events, to every window or to one; the payload passes through as the page gave it.
  if (key == "event|emit" || key == "event|emit_to") {
    auto event = text_arg(call, "event");
    if (!event) return event;
    Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
    if (key == "event|emit") {
      app.emit(event->get<std::string>(), payload);
      return Json(nullptr);
    }
    auto target = text_arg(call, "target");
    if (!target) return target;
    app.emit_to(target->get<std::string>(), event->get<std::string>(), payload);
    return Json(nullptr);
  }

  if (key == "window|primary_monitor") return to_json(app.primary_monitor());
  if (key == "window|cursor_position") return to_json(app.cursor_position());
  if (key == "window|available_monitors") {
    Json list = Json::array();
    for (const auto& m : app.monitors()) list.push_back(to_json(m));
    return list;
  }

  if (key.starts_with("window|")) {
    Window* w = app.window(call.window);
    if (!w) return err("window not found");
    auto cmd = key.substr(7);
    if (cmd == "show") return done(w->show());
    if (cmd == "hide") return done(w->hide());
    if (cmd == "set_focus") return done(w->set_focus());
    if (cmd == "unminimize") return done(w->unminimize());
    if (cmd == "start_dragging") return done(w->start_dragging());
    if (cmd == "internal_toggle_maximize") return done(w->toggle_maximize());
    if (cmd == "is_maximized") return as_json(w->is_maximized());
    if (cmd == "is_visible") return as_json(w->is_visible());
    if (cmd == "scale_factor") return as_json(w->scale_factor());
    if (cmd == "outer_position") return as_json(w->outer_position());
    if (cmd == "inner_size") return as_json(w->inner_size());
    if (cmd == "current_monitor") return as_json(w->current_monitor());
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
