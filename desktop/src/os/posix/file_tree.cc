#include "os/file_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vy::os {
namespace fs = std::filesystem;

Result<EntryKind> entry_kind(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
    return err(std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

// The C++ library's remove_all looks at each entry with lstat here and removes a link as a link.
std::error_code remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return ec;
}

std::error_code copy_link(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_symlink(from, to, ec);
  return ec;
}

}  // namespace vy::os
