// The default window icon's pixels: 16x16, 8-bit RGBA with straight alpha, rows from the top.
#pragma once

#include <array>
#include <cstdint>

namespace vy::config {

extern const std::array<std::uint8_t, 16 * 16 * 4> kWindowIconRgba;

}  // namespace vy::config
