#include <libnotify/notify.h>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

Result<bool> show_notification(const std::string& app_name, const std::string& title, const std::string& body) {
  if (!notify_is_initted() && !notify_init(app_name.c_str())) return false;
  NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  GError* e = nullptr;
  // Without a notification daemon the call fails: the notification was not shown.
  bool shown = notify_notification_show(n, &e);
  if (e) g_error_free(e);
  g_object_unref(n);
  return shown;
}

}  // namespace vy::shell::gtk
