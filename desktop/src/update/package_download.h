// Bringing a release's package onto the disk: a resumable transfer into the cache's "<version>.part",
// checked against its signature while the bytes arrive, and kept as "<version>.ready" so that a later call
// for the same version needs no transfer. Memory use does not grow with the package: it never sits in
// memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "update/http_client.h"
#include "update/package_cache.h"

namespace vy::update {

// Called with the bytes so far and the package size when known; in order, from the downloading thread.
using ProgressFn = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

struct DownloadOptions {
  // Its stop token cancels a running transfer at once (the program is quitting).
  HttpOptions http;
  // A body beyond this is abandoned (and its partial file deleted) rather than filling the disk.
  std::uint64_t max_package_bytes = kDefaultMaxPackageBytes;
};

// The verified package, or an error text. Steps: create the cache folder ("创建更新缓存目录失败：{}");
// delete other versions' files; reuse a "<version>.ready" that still verifies (one progress call (length,
// length), no request); else at most two transfers, one right after the other, each resuming from the
// size of "<version>.part" with "Range: bytes=<offset>-". The bytes are checked as they are written (a
// resumed transfer first checks the bytes already there); after a complete transfer the file is synced
// and renamed to "<version>.ready". The answer is the last attempt's text; a transfer cancelled by the
// stop token is not tried again. Calls for one cache folder run one at a time, so two callers never
// write the same partial file.
Result<ReadyPackage> download_package(const std::filesystem::path& cache, const PackageSpec& spec,
                                      const ProgressFn& progress, const DownloadOptions& options = {});

// One transfer of `url` into `part` (resumed from its size), feeding every byte of the resulting file to
// `verifier` when one is given (restarted when the file starts again from byte 0): what an attempt of
// download_package does before the verdict. `delete_part` tells whether the partial file is useless for a
// resume (status 416, a range that starts elsewhere, a body past the size limit, no regular file there).
struct TransferOutcome {
  std::optional<std::string> error;
  bool delete_part = false;
  bool cancelled = false;
  std::uint64_t received = 0;  // body bytes this transfer wrote
  std::uint64_t size = 0;      // bytes in the partial file afterwards
};
TransferOutcome transfer_to_part_file(const std::filesystem::path& part, const std::string& url,
                                      const ProgressFn& progress, const DownloadOptions& options,
                                      minisign::StreamVerifier* verifier = nullptr);

}  // namespace vy::update
