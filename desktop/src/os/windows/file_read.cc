#include "os/file_read.h"

#include <algorithm>

#include "os/windows/wide.h"

namespace vy::os {
namespace {

using Kind = ReadRefusal::Kind;

bool missing_error(DWORD e) {
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME || e == ERROR_DIRECTORY;
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes, ReadRefusal* refusal) {
  const std::string name = windows::path_text(path);
  auto refuse = [&](Kind kind, DWORD error_number, const std::string& why) -> Error {
    if (refusal) *refusal = ReadRefusal{kind, static_cast<int>(error_number)};
    return err("cannot read " + name + ": " + why);
  };
  auto too_large = [&] { return refuse(Kind::too_large, 0, "larger than " + std::to_string(max_bytes) + " bytes"); };

  // The reparse point itself is opened rather than what it points to, and folders can be opened (so they are
  // refused as folders rather than with "access denied"). Others may keep writing or renaming the file.
  windows::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr));
  if (!file) {
    DWORD e = ::GetLastError();
    return refuse(missing_error(e) ? Kind::missing : Kind::cannot_open, e, windows::error_text(e));
  }
  // Pipes, consoles and devices (NUL, CON, COM1) are not files of the disk.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refuse(Kind::not_regular, 0, "not a regular file");
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    DWORD e = ::GetLastError();
    return refuse(Kind::read_error, e, windows::error_text(e));
  }
  // A symbolic link or junction; other reparse points (deduplicated or cloud files) hold the file itself.
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag)) {
    return refuse(Kind::link, 0, "it is a symbolic link");
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(Kind::not_regular, 0, "not a regular file");
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) {
    DWORD e = ::GetLastError();
    return refuse(Kind::read_error, e, windows::error_text(e));
  }
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) return too_large();

  // The size seen now is a hint only: the file may grow while it is read, so the cap is enforced on the
  // bytes actually read (one more than allowed is enough to know).
  const std::size_t limit = max_bytes + 1;
  std::string text(std::min<std::size_t>(limit, static_cast<std::size_t>(size.QuadPart) + 1), '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got >= limit) break;
      text.resize(std::min<std::size_t>(limit, std::max<std::size_t>(text.size() * 2, 4096)));
    }
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - got, 1u << 30));
    if (!::ReadFile(file.get(), text.data() + got, want, &n, nullptr)) {
      DWORD e = ::GetLastError();
      return refuse(Kind::read_error, e, windows::error_text(e));
    }
    if (n == 0) break;
    got += n;
  }
  if (got > max_bytes) return too_large();
  text.resize(got);
  return text;
}

}  // namespace vy::os
