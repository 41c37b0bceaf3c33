// Pasting files copied in the system's file manager: scan what was copied (recording each accepted file in
// the allow list) and read accepted files back, each for a limited time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "files/scan_records.h"
#include "core/result.h"
#include "files/allow_list.h"
#include "files/offered_paths.h"

namespace vy::files {

inline constexpr std::uint64_t kPasteMaxFileBytes = 10'485'760;  // 10 MiB; a file of exactly this size is fine
inline constexpr std::size_t kPasteMaxFiles = 500;               // per scan, over all pasted paths
inline constexpr std::size_t kAllowListClearAbove = 4'096;
inline constexpr std::chrono::seconds kPasteValidity{600};  // exactly 600 s old is still valid

inline constexpr const char* kNotListedText = "该文件不在本次粘贴的清单里";
inline constexpr const char* kNotAFileText = "不是文件";
inline constexpr const char* kTooLargeText = "超过 10MB 上限，未粘贴";
inline constexpr const char* kReadFailedPrefix = "读取失败：";

// Walks each pasted path depth first, entries of a folder in byte order of their names, without following
// links. Links (and anything that is neither a folder nor a regular file) contribute nothing, not even to
// `skipped`. Files over the size limit, and every file after the first 500, count in `skipped`; accepted
// files are recorded in `list` at `now()`. A folder whose whole subtree yields no file, accepted or skipped,
// is listed in `dirs`. A path without a last name (a root, a path ending in "..") is ignored, and so is one
// that is not in `offered` nor below an offered path through real folders only. Never fails.
ScanResult scan_local_paths(const std::vector<std::string>& paths, const OfferedPaths& offered, PasteAllowList& list,
                            const Now& now = steady_now);

// The file's bytes in standard Base64, when a scan accepted exactly this path at most 600 seconds ago and
// it is still a regular file (not a link) within the size limit. An expired entry is removed.
Result<std::string> read_local_file(const std::string& path, PasteAllowList& list, const Now& now = steady_now);

// The last part of a path as it names the pasted item, or nothing for a root, "", "." or a path whose last
// part is "..". Separators at the end and "." parts are not names ("a/b/" and "a/b/." both name "b").
std::optional<std::string> pasted_item_name(const std::string& path);

}  // namespace vy::files
