// libFuzzer entry for the command table: random names and random JSON arguments through handle_invoke on
// the fake shell. Built by the clang fuzz build (see desktop/tests/CMakeLists.txt); a longer run:
//   build-dir/fuzz/tests/handle_invoke_fuzz -max_total_time=600 corpus-dir
#include <cstdio>
#include <cstdlib>

#include "commands/fuzz/handle_invoke_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vy::commands::fuzz::Harness harness;
  if (auto problem = harness.run(data, size)) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    std::abort();
  }
  return 0;
}
