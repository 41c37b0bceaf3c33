// One package download in a process of its own, so that the benchmark can read the peak memory of the
// download alone (the benchmark's own process holds the test server and its 200 MB body).
//   update_download_probe <cache folder> <version> <url> <signature (Base64)> <public key (Base64)>
// Exits 0 once the package is downloaded, checked and kept; else prints the error and exits 1.
#include <cstdio>

#include "update/package_download.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <cache> <version> <url> <signature> <pubkey>\n", argv[0]);
    return 2;
  }
  vy::update::PackageSpec spec{argv[2], argv[3], argv[4], argv[5]};
  vy::update::DownloadOptions options;
  options.http.user_agent = "VYAgent-Desktop/bench";
  auto ready = vy::update::download_package(argv[1], spec, nullptr, options);
  if (!ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 1;
  }
  return 0;
}
