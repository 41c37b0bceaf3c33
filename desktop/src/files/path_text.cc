/*
 * Formats an error number through the system category, keeping the number beside the text.
 */
#include "files/path_text.h"

#include <system_error>

namespace vy::files {

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vy::files
