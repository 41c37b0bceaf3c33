/*
 * Scans a device folder for an entry whose name starts with `renderD`; a folder that cannot be
 * read counts as having none.
 */
#include <string_view>
#include <system_error>

#include "shell/gtk/platform.h"

namespace vy::shell::gtk {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace vy::shell::gtk
