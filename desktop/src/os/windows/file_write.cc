#include "os/file_write.h"

#include <vector>

#include "os/windows/wide.h"

// Privacy here comes from where the files live: a new file or folder inherits the access list of its
// parent, and the program's folders lie in the user's profile (APPDATA, LOCALAPPDATA), which only that
// user and the administrators can open.
namespace vy::os {
namespace fs = std::filesystem;
namespace {

Error failed(const char* what, const fs::path& path, DWORD code) {
  return err(std::string(what) + " " + windows::path_text(path) + ": " + windows::error_text(code));
}

bool write_all(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    if (!::WriteFile(file, text.data(), want, &n, nullptr)) return false;
    text.remove_prefix(n);
  }
  return true;
}

// A regular file of the disk: not a pipe or device, not a folder, not a link or junction.
bool is_plain_file(HANDLE file) {
  if (::GetFileType(file) != FILE_TYPE_DISK) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return !((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag));
}

}  // namespace

// The folders lie in the user's profile, whose access list new entries inherit (see above).
Result<void> make_private(const fs::path&, bool) { return {}; }

Result<void> create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  std::vector<fs::path> missing;
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failed("create", p, ERROR_DIRECTORY);
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the same folder at the same moment; that is fine.
    if (!::CreateDirectoryW(it->c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return failed("create", *it, ::GetLastError());
    }
  }
  return {};
}

Result<void> write_new_file_synced(const fs::path& path, std::string_view text) {
  // CREATE_NEW fails on anything already there, a link included.
  windows::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return failed("cannot create", path, ::GetLastError());
  if (!write_all(file.get(), text) || !::FlushFileBuffers(file.get())) {
    DWORD e = ::GetLastError();
    file.reset();
    ::DeleteFileW(path.c_str());
    return failed("cannot write", path, e);
  }
  file.reset();
  return {};
}

Result<void> sync_folder(const fs::path& dir) {
  // NTFS journals the folder's entries itself, so a rename is durable without a flush of the folder (which
  // Windows grants only to administrators). The folder must still be there.
  fs::path folder = dir.empty() ? fs::path(".") : dir;
  DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed("cannot open", folder, ::GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failed("cannot open", folder, ERROR_DIRECTORY);
  return {};
}

Result<void> append_to_private_file(const fs::path& path, std::string_view text) {
  // Append-only access: every write lands at the end, even with another writer at the same time.
  windows::Handle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return failed("cannot open", path, ::GetLastError());
  if (!is_plain_file(file.get())) return failed("cannot append to", path, ERROR_INVALID_PARAMETER);
  if (!write_all(file.get(), text)) return failed("cannot append to", path, ::GetLastError());
  return {};
}

}  // namespace vy::os
