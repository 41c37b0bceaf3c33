// What a paste scan finds: the records this folder produces. The command table writes them out for the
// page; their shape is defined here, with the scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vy::files {

// One accepted file of a paste scan.
struct ScanEntry {
  std::string path;  // relative, the pasted item's own name first, "/"-separated
  std::string abs;   // what read_local_file accepts
  std::uint64_t size = 0;
};

struct ScanResult {
  std::vector<ScanEntry> files;
  std::vector<std::string> dirs;
  std::uint64_t skipped = 0;
};

}  // namespace vy::files
