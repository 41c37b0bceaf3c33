#include "update/file_io.h"

#include <vector>

namespace vy::update {
namespace {

// Reading in chunks of this size keeps memory flat whatever the package size.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

Result<std::uint64_t> read_in_chunks(const std::filesystem::path& path, std::uint64_t max_bytes,
                                     const std::function<void(std::span<const std::uint8_t>)>& consume) {
  auto file = CacheFile::open_existing(path);
  if (!file) return err(file.error());
  auto size = file->size();
  if (!size) return err(size.error());
  if (*size > max_bytes) return err("larger than " + std::to_string(max_bytes) + " bytes");
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t offset = 0;
  for (;;) {
    auto n = file->read_at(offset, buffer);
    if (!n) return err(n.error());
    if (*n == 0) return offset;
    offset += *n;
    // The file may grow while it is read: the cap holds for what was read.
    if (offset > max_bytes) return err("larger than " + std::to_string(max_bytes) + " bytes");
    consume({buffer.data(), *n});
  }
}

}  // namespace vy::update
