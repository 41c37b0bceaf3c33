// The file operations of the update cache: its files, opened under the rules for planted files, and reading
// one back in bounded chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "core/result.h"
#include "os/regular_file.h"

namespace vy::update {

// A file of the update cache, open for reading and writing under the rules of a planted file: no link
// followed, no blocking, only a regular file answered (a FIFO under a cache name would otherwise hang the
// updater while it holds the cache's lock).
using CacheFile = os::RegularFile;

// Feeds the content of the regular file at `path` to `consume` in bounded chunks, in order, never holding
// more than one chunk; refuses a file larger than `max_bytes`. Answers the number of bytes read.
Result<std::uint64_t> read_in_chunks(const std::filesystem::path& path, std::uint64_t max_bytes,
                                     const std::function<void(std::span<const std::uint8_t>)>& consume);

}  // namespace vy::update
