/*
 * Cuts a suggested name down in a fixed order: folders, drive prefix, leading tildes, then control
 * characters.
 */
#include "files/save_name.h"

namespace vy::files {

std::string save_dialog_name(std::string_view suggested) {
  std::string_view last = suggested.substr(suggested.find_last_of("/\\") + 1);  // npos + 1 is 0
  if (last.size() >= 2 && last[1] == ':' &&
      ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= 'a' && last[0] <= 'z')))
    last.remove_prefix(2);
  while (!last.empty() && last.front() == '~') last.remove_prefix(1);
  std::string name;
  name.reserve(last.size());
  // The cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative and drop.
  for (char c : last)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
  // Tested last because stripping can leave a dot name: "C:~.." ends as "..", so "download" is
  // returned.
  if (name.empty() || name == "." || name == "..") return std::string(kDefaultSaveName);
  return name;
}

}  // namespace vy::files
