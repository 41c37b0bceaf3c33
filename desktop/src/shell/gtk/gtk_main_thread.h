// The GTK main thread: whether code runs on it, and handing work to it through the main loop.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace vy::shell::gtk {

inline bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

// Runs `fn` on the main thread once the main loop is free.
inline void post(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vy::shell::gtk
