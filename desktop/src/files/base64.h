// Base64 both ways: standard encoding for file contents sent to the pages, and the lenient decoder with
// which a page's download content is read back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vy::files {

// RFC 4648 alphabet, padded with "=", no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Reads the standard alphabet byte by byte. TAB, LF, FF, CR and SPACE are skipped; the first "=" ends the
// input, whatever follows it; leftover bits at the end are dropped, so neither padding nor complete groups
// are required ("QQ" is the byte 0x41, "Q" nothing). Any other byte fails with
// "非法的 base64 字符：{c}", c being the character whose code point is that byte's value.
Result<std::vector<std::uint8_t>> decode_download_base64(std::string_view text);

}  // namespace vy::files
