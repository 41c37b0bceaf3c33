// libFuzzer target for the parsers of outside input in the updater: the Base64 text decoder and the
// minisign public-key and signature readers, whose input comes from the configuration and the release
// manifest. The first byte picks the entry point; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using namespace vy::update::minisign;
  switch (data[0] % 3) {
    case 0:
      (void)parse_public_key(text);
      break;
    case 1:
      if (auto sig = parse_signature(text)) {
        PublicKey key;
        key.key_id = sig->key_id;
        (void)verify({data, size}, key, *sig);
      }
      break;
    default:
      if (auto decoded = decode_base64_text(text)) {
        (void)parse_public_key(*decoded);
        (void)parse_signature(*decoded);
      }
      break;
  }
  return 0;
}
