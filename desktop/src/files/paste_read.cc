#include <cerrno>
#include <span>
#include <system_error>

#include "files/base64.h"
#include "files/paste_bridge.h"
#include "files/path_text.h"
#include "os/file_read.h"

namespace vy::files {
namespace fs = std::filesystem;

namespace {

Error read_failed(int error_number) { return err(kReadFailedPrefix + os_error_text(error_number)); }

}  // namespace

Result<std::string> read_local_file(const std::string& text, PasteAllowList& list, const Now& now) {
  const fs::path path = utf8_to_path(text);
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

  // The read itself judges what it opened: a file swapped for a link, FIFO or device after the checks
  // above is refused without following or waiting on it, and one that grew past the limit is refused too.
  os::ReadRefusal refusal;
  auto bytes = os::read_regular_file(path, static_cast<std::size_t>(kPasteMaxFileBytes), &refusal);
  if (!bytes) {
    using Kind = os::ReadRefusal::Kind;
    if (refusal.kind == Kind::link || refusal.kind == Kind::not_regular) return err(kNotAFileText);
    if (refusal.kind == Kind::too_large) return err(kTooLargeText);
    return read_failed(refusal.error_number ? refusal.error_number : EIO);
  }
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace vy::files
