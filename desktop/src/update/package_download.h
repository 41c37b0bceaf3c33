// Bringing a release's package onto the disk and into memory: a resumable transfer into the cache's
// "<version>.part", the signature check, and the verified copy kept as "<version>.ready" so that a later
// call for the same version needs no transfer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "update/http_client.h"
#include "update/package_cache.h"

namespace vy::update {

// Called with the bytes so far and the package size when known; in order, from the downloading thread.
using ProgressFn = std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

struct DownloadOptions {
  HttpOptions http;
  // A body beyond this is abandoned (and its partial file deleted) rather than filling the disk; the
  // whole package is held in memory at the end.
  std::uint64_t max_package_bytes = std::uint64_t{2} << 30;
};

// The verified package bytes, or an error text. Steps: create the cache folder ("创建更新缓存目录失败：{}");
// delete other versions' files; reuse a "<version>.ready" that still verifies (one progress call (length,
// length), no request); else at most two transfers, one right after the other, each resuming from the
// size of "<version>.part" with "Range: bytes=<offset>-". After a transfer the file is synced, read back,
// verified and renamed to "<version>.ready". The answer is the last attempt's text. Calls for one cache
// folder run one at a time, so two callers never write the same partial file.
Result<std::vector<std::uint8_t>> download_package(const std::filesystem::path& cache, const PackageSpec& spec,
                                                   const ProgressFn& progress,
                                                   const DownloadOptions& options = {});

// One transfer of `url` into `part` (resumed from its size), without the signature check: what an attempt
// of download_package does before reading the file back. `delete_part` tells whether the partial file is
// useless for a resume (status 416, a range that starts elsewhere, a body past the size limit).
struct TransferOutcome {
  std::optional<std::string> error;
  bool delete_part = false;
  std::uint64_t received = 0;  // body bytes this transfer wrote
};
TransferOutcome transfer_to_part_file(const std::filesystem::path& part, const std::string& url,
                                      const ProgressFn& progress, const DownloadOptions& options);

}  // namespace vy::update
