#include "node/copy_tree.h"

#include "node/text.h"
#include "os/file_copy.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

Result<void> copy_file_with_retry(const fs::path& from, const fs::path& to, const CopyRetry& retry) {
  std::error_code ec;
  for (size_t attempt = 0;; ++attempt) {
    ec.clear();
    // A link of the same name in the target would otherwise be written through.
    if (fs::is_symlink(fs::symlink_status(to, ec))) fs::remove(to, ec);
    ec.clear();
    ec = os::copy_file_replacing(from, to);
    if (!ec) return {};
    if (!is_transient_copy_error(ec) || attempt >= retry.pauses.size()) return err(ec.message());
    if (retry.sleep) retry.sleep(retry.pauses[attempt]);
  }
}

Result<void> copy_link(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  auto existing = fs::symlink_status(to, ec);
  if (fs::exists(existing) || fs::is_symlink(existing)) {
    if (fs::is_directory(existing)) return err("cannot replace folder " + path_text(to) + " with a link");
    fs::remove(to, ec);
    if (ec) return err(ec.message());
  }
  fs::copy_symlink(from, to, ec);
  if (ec) return err(ec.message());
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
    auto st = fs::symlink_status(from, ec);
    if (ec) return err(ec.message());
    Result<void> copied = fs::is_symlink(st)     ? copy_link(from, to)
                          : fs::is_directory(st) ? copy_tree(from, to, retry)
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
