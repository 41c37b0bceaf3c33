// Helpers of the update download benchmark, run as processes of their own.
//
//   update_download_probe download <cache folder> <version> <url> <signature (Base64)> <public key (Base64)>
//     One package download; exits 0 once the package is downloaded, checked and kept, else prints the
//     error and exits 1.
//   update_download_probe measure <result file> <program> [arguments...]
//     Runs the program and writes its peak resident memory in KiB to the result file; exits with its
//     status. A process started straight from the benchmark would be charged the benchmark's own peak (the
//     test server holds the 200 MB body, and the kernel carries the peak over exec), so the benchmark
//     starts this small process, which starts the measured one.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "update/package_download.h"

extern "C" char** environ;

namespace {

int download(char** argv) {
  vy::update::PackageSpec spec{argv[1], argv[2], argv[3], argv[4]};
  vy::update::DownloadOptions options;
  options.http.user_agent = "VYAgent-Desktop/bench";
  auto ready = vy::update::download_package(argv[0], spec, nullptr, options);
  if (!ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 1;
  }
  return 0;
}

int measure(const char* result_file, char** argv) {
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 127;
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::ofstream(result_file) << usage.ru_maxrss << "\n";
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::strcmp(argv[1], "download") == 0) return download(argv + 2);
  if (argc >= 4 && std::strcmp(argv[1], "measure") == 0) return measure(argv[2], argv + 3);
  std::fprintf(stderr,
               "usage: %s download <cache> <version> <url> <signature> <pubkey>\n"
               "       %s measure <result file> <program> [arguments...]\n",
               argv[0], argv[0]);
  return 2;
}
