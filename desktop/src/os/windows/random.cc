/*
 * Fills a span from the system's preferred random generator, in chunks of at most 1 GiB because
 * the call takes a 32-bit length; an empty span succeeds without a call.
 */
#include "os/random.h"

#include "os/windows/wide.h"

// After windows.h, which it relies on.
#include <bcrypt.h>

namespace vy::os {

Result<void> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    NTSTATUS status = ::BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Failure statuses are negative; chunks filled before one stay in the caller's span.
    if (status < 0) return err("no random source: BCryptGenRandom failed (status " + std::to_string(status) + ")");
    done += chunk;
  }
  return {};
}

}  // namespace vy::os
