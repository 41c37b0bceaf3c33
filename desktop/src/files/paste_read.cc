#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "files/base64.h"
#include "files/c_file.h"
#include "files/paste_bridge.h"
#include "files/path_text.h"

namespace vy::files {
namespace fs = std::filesystem;

namespace {

Error read_failed(int error_number) { return err(kReadFailedPrefix + os_error_text(error_number)); }

}  // namespace

Result<std::string> read_local_file(const std::string& text, PasteAllowList& list, const Now& now) {
  const fs::path path = path_from_text(text);
  // Look-up and removal are two separate holds of the list's lock; nothing else happens under it.
  auto recorded = list.recorded_at(path);
  if (!recorded) return err(kNotListedText);
  if (now() - *recorded > kPasteValidity) {
    list.remove(path);
    return err(kNotListedText);
  }

  // The path itself, not what it may point at: a file swapped for a link after the scan must not lead
  // the read somewhere the user never pasted from.
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec) return read_failed(ec.value());
  if (!fs::is_regular_file(status)) return err(kNotAFileText);
  auto size = fs::file_size(path, ec);
  if (ec) return read_failed(ec.value());
  if (size > kPasteMaxFileBytes) return err(kTooLargeText);

  errno = 0;
  auto file = open_c_file(path, "rb");
  if (!file) return read_failed(errno ? errno : EIO);
  // Read at most one byte past the limit, so that a file that grew after the size check is refused rather
  // than read without bound.
  constexpr std::size_t kCap = static_cast<std::size_t>(kPasteMaxFileBytes) + 1;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= kCap) break;
      bytes.resize(std::min(kCap, bytes.size() * 2));
    }
    std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, file.get());
    if (n == 0) break;
    got += n;
  }
  if (std::ferror(file.get())) return read_failed(errno ? errno : EIO);
  if (got > kPasteMaxFileBytes) return err(kTooLargeText);
  bytes.resize(got);
  return base64_encode(bytes);
}

}  // namespace vy::files
