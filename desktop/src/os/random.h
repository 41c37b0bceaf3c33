// The system's random source, for secrets such as the node's keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace vy::os {

// Fills `out` from the kernel's random source (getrandom, else /dev/urandom). Fails only when neither
// can be read.
Result<void> fill_random(std::span<std::uint8_t> out);

}  // namespace vy::os
