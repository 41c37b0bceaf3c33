#include "node/copy_tree.h"

#include "node/text.h"
#include "os/file_copy.h"
#include "os/file_tree.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

Result<void> copy_file_with_retry(const fs::path& from, const fs::path& to, const CopyRetry& retry) {
  std::error_code ec;
  for (size_t attempt = 0;; ++attempt) {
    ec.clear();
    // A link (or junction) of the same name in the target would otherwise be written through.
    if (auto kind = os::entry_kind(to); kind && *kind == os::EntryKind::Link) (void)os::remove_tree(to);
    ec = os::copy_file_replacing(from, to);
    if (!ec) return {};
    if (!is_transient_copy_error(ec) || attempt >= retry.pauses.size()) return err(ec.message());
    if (retry.sleep) retry.sleep(retry.pauses[attempt]);
  }
}

Result<void> copy_link(const fs::path& from, const fs::path& to) {
  auto existing = os::entry_kind(to);
  if (!existing) return err(existing.error());
  if (*existing == os::EntryKind::Folder) return err("cannot replace folder " + path_text(to) + " with a link");
  if (*existing != os::EntryKind::Missing)
    if (auto ec = os::remove_tree(to)) return err(ec.message());
  if (auto ec = os::copy_link(from, to)) return err(ec.message());
  return {};
}

Result<void> copy_tree(const fs::path& source, const fs::path& target, const CopyRetry& retry) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return err(ec.message());
  fs::directory_iterator it(source, ec), end;
  if (ec) return err(ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return err(ec.message());
    const fs::path& from = it->path();
    fs::path to = target / from.filename();
    // The entry itself, as the system sees it: on Windows a junction is a link here, not a folder.
    auto kind = os::entry_kind(from);
    if (!kind) return err(kind.error());
    Result<void> copied = *kind == os::EntryKind::Link     ? copy_link(from, to)
                          : *kind == os::EntryKind::Folder ? copy_tree(from, to, retry)
                                                           : copy_file_with_retry(from, to, retry);
    if (!copied) return copied;
  }
  if (ec) return err(ec.message());
  return {};
}

}  // namespace

bool is_transient_copy_error(const std::error_code& ec) { return os::is_file_busy_error(ec); }

Result<void> copy_dir_recursive(const fs::path& source, const fs::path& target, const CopyRetry& retry) {
  // Compare where the two really are, so that "a/../b" or a linked folder cannot hide the overlap.
  if (path_within(real_path(target), real_path(source)))
    return err("cannot copy " + quoted(source) + " into itself (" + quoted(target) + ")");
  return copy_tree(source, target, retry);
}

}  // namespace vy::node
