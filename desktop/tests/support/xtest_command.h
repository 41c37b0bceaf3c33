// The probe's "xtest" command: real clicks, pointer moves and key presses into the real program's main window.
//   invoke('xtest', { steps: [{ click: {x, y} }, { type: 'text', intervalMs: 10 }, { pauseMs: 100 },
//                             { press: {x, y} }, { moveTo: {x, y} }, { release: true }] })
// Points are the page's own (CSS pixels from the view's corner where it was when the command came), or the
// screen's when they say `screen: true`; a press holds the left button down until a release step. The steps run one after another on a
// thread of their own, with no pause between them but the ones asked for; the answer is { sent: [[ms...]] },
// for each typing step when each of its keys went out (epoch milliseconds).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "shell/shell.h"
#include "support/page_probe.h"
#include "support/xtest_keys.h"

namespace vy::test_support {

struct ScreenPoint {
  int x = 0, y = 0;
};

// The largest visible window's web view: the main window's. Call it on the main thread.
inline GtkWidget* main_view() {
  GtkWidget* best = nullptr;
  int best_area = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* win = GTK_WINDOW(l->data);
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(win));
    if (!gtk_widget_get_visible(GTK_WIDGET(win)) || !child || !WEBKIT_IS_WEB_VIEW(child)) continue;
    int area = gtk_widget_get_allocated_width(child) * gtk_widget_get_allocated_height(child);
    if (area > best_area) best = child, best_area = area;
  }
  g_list_free(all);
  return best;
}

// Where the main window's web view has its top-left corner on the screen. Call it on the main thread.
inline std::optional<ScreenPoint> main_view_origin() {
  GtkWidget* view = main_view();
  if (!view || !gtk_widget_get_window(view)) return std::nullopt;
  ScreenPoint p;
  gdk_window_get_origin(gtk_widget_get_window(view), &p.x, &p.y);
  return p;
}

// The main window's web view, given the keyboard focus; answers where its top-left corner lies on the
// screen. Call it on the main thread.
inline std::optional<ScreenPoint> focus_main_view() {
  GtkWidget* view = main_view();
  if (!view) return std::nullopt;
  gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(view)));
  gtk_widget_grab_focus(view);
  return main_view_origin();
}

// The probe's "view_origin" command: where the main window's web view has its top-left corner on the screen.
inline ProbeCommand view_origin_command() {
  return [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "view_origin") return false;
    app.post_to_main([respond = std::move(respond)]() mutable {
      auto o = main_view_origin();
      if (!o) return respond(Error{"no main window"});
      respond(shell::Json{{"x", o->x}, {"y", o->y}});
    });
    return true;
  };
}

inline ProbeCommand xtest_command() {
  return [](shell::App& app, const shell::CommandCall& call, shell::Responder& respond) {
    if (call.name != "xtest") return false;
    shell::Json steps = call.args.value("steps", shell::Json::array());
    app.post_to_main([&app, steps, respond = std::move(respond)]() mutable {
      auto origin = focus_main_view();
      if (!origin) return respond(Error{"no main window to type in"});
      std::thread([&app, steps, origin = *origin, respond = std::move(respond)]() mutable {
        shell::Json sent = shell::Json::array();
        std::string failure;
        try {
          XTestKeys keys;
          for (const auto& step : steps) {
            auto at = [&](const char* key) {
              const auto& p = step[key];
              if (p.value("screen", false)) return ScreenPoint{p.value("x", 0), p.value("y", 0)};
              return ScreenPoint{origin.x + p.value("x", 0), origin.y + p.value("y", 0)};
            };
            if (step.contains("click")) keys.click(at("click").x, at("click").y);
            if (step.contains("press")) {
              keys.move(at("press").x, at("press").y);
              keys.button(true);
            }
            if (step.contains("moveTo")) keys.move(at("moveTo").x, at("moveTo").y);
            if (step.contains("release")) keys.button(false);
            if (step.contains("type"))
              sent.push_back(keys.type(step["type"].get<std::string>(),
                                       std::chrono::milliseconds(step.value("intervalMs", 10))));
            if (step.contains("pauseMs"))
              std::this_thread::sleep_for(std::chrono::milliseconds(step["pauseMs"].get<int>()));
          }
        } catch (const std::exception& e) {
          failure = e.what();
        }
        app.post_to_main([sent, failure, respond = std::move(respond)]() mutable {
          if (!failure.empty()) return respond(Error{failure});
          respond(shell::Json{{"sent", sent}});
        });
      }).detach();
    });
    return true;
  };
}

}  // namespace vy::test_support
