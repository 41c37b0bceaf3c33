/*
 * Every claim succeeds: both arguments are ignored and the callback never runs.
 */
#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

bool claim_single_instance(const std::string&,
                           std::function<void(const std::vector<std::string>&, const std::string&)>) {
  return true;
}

}  // namespace vy::shell::gtk
