#include "os/file_tree.h"

// winioctl.h needs the types windows.h brings.
#include "os/windows/wide.h"

#include <winioctl.h>

#include <vector>

namespace vy::os {
namespace fs = std::filesystem;
using windows::Handle;

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(::GetLastError()), std::system_category()); }

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A link is a reparse point whose tag names another place (a symbolic link, a junction or mount point).
// Other reparse points (cloud placeholders, deduplicated files) are ordinary files and folders to the user.
// A tag that cannot be read counts as a link: never descending is the safe side.
bool is_link(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// The entry's reparse tag, as its folder's listing gives it; 0 when it cannot be read.
DWORD reparse_tag(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

// The entry itself: a reparse point is opened as it is, never resolved.
Handle open_entry(const fs::path& path, DWORD access) {
  return Handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A read-only file or folder cannot be deleted until the attribute is taken off.
void allow_delete(const fs::path& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    (void)::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

std::error_code remove_one(const fs::path& path, DWORD attributes) {
  allow_delete(path, attributes);
  // A link to a folder (a junction among them) is an empty folder entry of its own: RemoveDirectory takes
  // the entry away and leaves the target alone.
  BOOL ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  if (ok || is_missing(::GetLastError())) return {};
  return last_error();
}

std::error_code remove_below(const fs::path& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    return e == ERROR_FILE_NOT_FOUND ? std::error_code() : std::error_code(static_cast<int>(e), std::system_category());
  }
  std::error_code ec;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    fs::path entry = folder / name;
    // The listing's attributes and tag are the entry's own: a junction shows as a reparse point here.
    DWORD a = found.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !is_link(a, found.dwReserved0)) ec = remove_below(entry);
    if (!ec) ec = remove_one(entry, a);
  } while (!ec && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return ec;
}

}  // namespace

Result<EntryKind> entry_kind(const fs::path& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    DWORD e = ::GetLastError();
    if (is_missing(e)) return EntryKind::Missing;
    return err(windows::error_text(e));
  }
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && is_link(a, reparse_tag(path))) return EntryKind::Link;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (a & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

std::error_code remove_tree(const fs::path& path) {
  DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return is_missing(::GetLastError()) ? std::error_code() : last_error();
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !((a & FILE_ATTRIBUTE_REPARSE_POINT) && is_link(a, reparse_tag(path))))
    if (auto ec = remove_below(path)) return ec;
  return remove_one(path, a);
}

// The reparse data is copied as it is, so the new entry points where the old one does, whatever kind of
// link it is. Making a symbolic link needs the right to make one; a junction needs no right.
std::error_code copy_link(const fs::path& from, const fs::path& to) {
  DWORD a = ::GetFileAttributesW(from.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  Handle source = open_entry(from, 0);
  if (!source) return last_error();
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!::DeviceIoControl(source.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &size, nullptr))
    return last_error();
  bool folder = a & FILE_ATTRIBUTE_DIRECTORY;
  if (folder ? !::CreateDirectoryW(to.c_str(), nullptr)
             : !Handle(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)))
    return last_error();
  Handle target = open_entry(to, GENERIC_WRITE);
  std::error_code ec;
  if (!target || !::DeviceIoControl(target.get(), FSCTL_SET_REPARSE_POINT, data.data(), size, nullptr, 0, &size, nullptr))
    ec = last_error();
  target.reset();
  if (ec) (void)(folder ? ::RemoveDirectoryW(to.c_str()) : ::DeleteFileW(to.c_str()));
  return ec;
}

}  // namespace vy::os
