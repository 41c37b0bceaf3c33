/*
 * Looks for a DRM render node by entry name alone and, when none is listed, sets GDK_GL in the
 * process environment.
 */
#include "shell/instance/render_device.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace vy::shell::instance {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // A missing or unreadable folder sets ec, which ends the loop and answers false.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

bool keep_toolkit_off_gl_without_gpu(const std::filesystem::path& dri_dir) {
  if (std::getenv("GDK_GL") != nullptr || has_gpu_render_node(dri_dir)) return false;
  return ::setenv("GDK_GL", "disable", 0) == 0;
}

}  // namespace vy::shell::instance
