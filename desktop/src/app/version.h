// Dotted version text as written by release tags, update manifests and the local node.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vy::app {

// (major, minor, patch) from text such as "v1.2.3-beta.1": white space trimmed, leading lower-case "v"s
// dropped, anything from the first "-" or "+" cut off, then three "."-separated parts of ASCII digits that
// fit in 64 bits. Parts after the third are ignored. Nothing for anything else ("1.2", "V1.2.3", "1..3").
std::optional<std::array<uint64_t, 3>> parse_version(std::string_view text);

}  // namespace vy::app
