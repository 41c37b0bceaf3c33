#include "files/path_text.h"

#include <system_error>

namespace vy::files {

std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char lead = byte(i);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // How many continuation bytes follow, and the range the first of them must lie in (this excludes
    // overlong forms, surrogates and values past U+10FFFF).
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      unsigned char low = k == 0 ? lo : 0x80, high = k == 0 ? hi : 0xBF;
      if (j >= s.size() || byte(j) < low || byte(j) > high) {
        complete = false;
        break;
      }
    }
    if (complete)
      out.append(s.substr(i, j - i));
    else
      out += kReplacement;  // the byte that broke the sequence is read again as a start
    i = j;
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  auto u8 = path.u8string();
  return utf8_lossy(std::string(u8.begin(), u8.end()));
#else
  return utf8_lossy(path.native());
#endif
}

std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace vy::files
