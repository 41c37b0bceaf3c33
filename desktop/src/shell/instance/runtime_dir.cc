#include "shell/instance/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>


namespace vy::shell::instance {

std::optional<std::filesystem::path> runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    struct stat st {};
    if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) return std::filesystem::path(xdg);
  }
  // /tmp is shared: the folder is ours only when we own it, nobody else may enter it and it is no link.
  std::filesystem::path dir = "/tmp/vyagent-" + std::to_string(::geteuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::nullopt;
  return dir;
}

}  // namespace vy::shell::instance
