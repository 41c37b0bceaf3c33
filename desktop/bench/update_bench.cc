// The updater's package download and signature check next to the standard tools, in the same run:
// loopback download of a 200 MB package against `curl -o` (and `curl -o && sync`) from the same server,
// with the peak memory of each in a process of its own, and the check against `minisign -V`. Wall-clock
// time throughout (the work happens in other threads and processes).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <filesystem>
#include <memory>
#include <algorithm>
#include <random>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "core/build_paths.h"
#include "update/package_download.h"
#include "update/test_http_server.h"
#include "update/test_signing.h"

namespace {

namespace fs = std::filesystem;
using namespace vy::update;
using vy::build_paths::kUpdateDownloadProbe;

constexpr std::size_t kPackageBytes = 200u << 20;

struct Fixture {
  Fixture() {
    dir = fs::temp_directory_path() / ("vy-update-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937_64 rng(1);
    std::string bytes(kPackageBytes, '\0');
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      auto v = rng();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    key = std::make_unique<testing::MinisignKey>(dir, "bench");
    package_file = dir / "package.bin";
    testing::write_text_file(package_file, bytes);
    prehashed_sig = testing::base64(key->sign_file(package_file));
    legacy_file = dir / "package-legacy.bin";
    fs::copy_file(package_file, legacy_file);
    legacy_sig = testing::base64(key->sign_file(legacy_file, true));
    package.assign(bytes.begin(), bytes.end());
    server.serve("/pkg", std::move(bytes));
    spec = PackageSpec{"0.3.26", server.url("/pkg"), prehashed_sig, key->pubkey_base64()};
    options.http.user_agent = "VYAgent-Desktop/bench";
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir, package_file, legacy_file;
  std::unique_ptr<testing::MinisignKey> key;
  std::string prehashed_sig, legacy_sig;
  std::vector<std::uint8_t> package;
  testing::TestHttpServer server;
  PackageSpec spec;
  DownloadOptions options;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void remove_file(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// One transfer into the partial file, synced to the disk as every download is.
void BM_UpdateTransfer(benchmark::State& state) {
  auto& f = fixture();
  fs::path part = f.dir / "transfer.part";
  for (auto _ : state) {
    state.PauseTiming();
    remove_file(part);
    state.ResumeTiming();
    auto out = transfer_to_part_file(part, f.spec.url, nullptr, f.options);
    if (out.error) state.SkipWithError(out.error->c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_UpdateTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The whole download_package: transfer with the signature check on the way, sync, rename to ".ready".
void BM_UpdateDownloadPackage(benchmark::State& state) {
  auto& f = fixture();
  fs::path cache = f.dir / "cache";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    state.ResumeTiming();
    auto bytes = download_package(cache, f.spec, nullptr, f.options);
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_UpdateDownloadPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reference: curl fetching the same file from the same server; `sync_after` adds the flush to disk
// that the updater does and curl does not.
void BM_CurlDownload(benchmark::State& state) {
  auto& f = fixture();
  fs::path out = f.dir / "curl.out";
  std::string cmd = "curl -s -o " + testing::shell_quote(out.string()) + " " + f.spec.url;
  if (state.range(0)) cmd += " && sync -d " + testing::shell_quote(out.string());
  for (auto _ : state) {
    state.PauseTiming();
    remove_file(out);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_CurlDownload)->ArgName("sync_after")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

extern "C" char** environ;

// Runs `argv` to its end under the probe's measure mode; answers its exit status and its peak resident
// memory in MiB.
std::pair<int, double> run_measured(std::vector<std::string> argv, const fs::path& result_file) {
  argv.insert(argv.begin(), {kUpdateDownloadProbe, "measure", result_file.string()});
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {-1, 0};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  double kib = 0;
  std::ifstream(result_file) >> kib;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kib / 1024.0};
}

// The program's download in a process of its own (the probe), next to `curl -o && sync -d` in the same
// conditions: wall time of the whole process, and its peak resident memory, which must not grow with the
// package (the 200 MB package itself is never held).
void BM_UpdateDownloadProcess(benchmark::State& state) {
  auto& f = fixture();
  fs::path cache = f.dir / "probe-cache";
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    state.ResumeTiming();
    auto [code, rss] = run_measured({kUpdateDownloadProbe, "download", cache.string(), f.spec.version,
                                     f.spec.url, f.spec.signature, f.spec.pubkey},
                                    f.dir / "probe.rss");
    if (code != 0) state.SkipWithError("the download probe failed");
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_MiB"] = peak;
  state.counters["package_MiB"] = static_cast<double>(kPackageBytes >> 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_UpdateDownloadProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlDownloadProcess(benchmark::State& state) {
  auto& f = fixture();
  fs::path out = f.dir / "curl.out";
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    remove_file(out);
    state.ResumeTiming();
    auto [code, rss] = run_measured({"curl", "-s", "-o", out.string(), f.spec.url}, f.dir / "curl.rss");
    if (code == 0) code = run_measured({"sync", "-d", out.string()}, f.dir / "sync.rss").first;
    if (code != 0) state.SkipWithError("curl -o && sync failed");
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_MiB"] = peak;
  state.counters["package_MiB"] = static_cast<double>(kPackageBytes >> 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_CurlDownloadProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The program's download as a whole process (the probe) against `curl -o && sync -d` as whole processes,
// in alternating order, each iteration one pair; prints the paired ratio's min/median/max (the goal: the
// program's download within 1.1× of curl's and the sync).
void BM_UpdateDownloadVsCurlPaired(benchmark::State& state) {
  auto& f = fixture();
  fs::path cache = f.dir / "paired-cache";
  fs::path out = f.dir / "paired-curl.out";
  auto time_of = [](const std::function<bool()>& run) -> std::optional<double> {
    auto start = std::chrono::steady_clock::now();
    if (!run()) return std::nullopt;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  auto program = [&] {
    return run_measured({kUpdateDownloadProbe, "download", cache.string(), f.spec.version, f.spec.url,
                         f.spec.signature, f.spec.pubkey},
                        f.dir / "paired-probe.rss")
               .first == 0;
  };
  auto curl = [&] {
    return run_measured({"curl", "-s", "-o", out.string(), f.spec.url}, f.dir / "paired-curl.rss").first == 0 &&
           run_measured({"sync", "-d", out.string()}, f.dir / "paired-sync.rss").first == 0;
  };
  std::vector<double> ratios, program_ms, curl_ms;
  bool program_first = false;
  for (auto _ : state) {
    fs::remove_all(cache);
    remove_file(out);
    std::optional<double> a, b;
    if (program_first) a = time_of(program);
    b = time_of(curl);
    if (!program_first) a = time_of(program);
    program_first = !program_first;
    if (!a || !b) {
      state.SkipWithError("a download failed");
      return;
    }
    state.SetIterationTime(*a / 1000);
    program_ms.push_back(*a);
    curl_ms.push_back(*b);
    ratios.push_back(*a / *b);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  double med = median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_median"] = med;
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  std::fprintf(stderr,
               "[paired] update download of %zu MB as a whole process: program / curl -o && sync = min %.2f× median "
               "%.2f× max %.2f× over %zu alternations (%.0f ms vs %.0f ms)  (goal ≤ 1.1×: %s)\n",
               kPackageBytes >> 20, state.counters["ratio_min"].value, med, state.counters["ratio_max"].value,
               ratios.size(), median(program_ms), median(curl_ms), med <= 1.1 ? "met" : "NOT met");
}
BENCHMARK(BM_UpdateDownloadVsCurlPaired)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The signature check of the package in memory (prehashed: BLAKE2b-512 then Ed25519; legacy: Ed25519
// over the whole file, SHA-512 bound).
void BM_UpdateVerify(benchmark::State& state) {
  auto& f = fixture();
  PackageSpec spec = f.spec;
  if (state.range(0)) spec.signature = f.legacy_sig;
  fs::path cache = f.dir / "verify-cache";
  for (auto _ : state) {
    auto ok = verify_package_signature(f.package, cache, spec);
    if (!ok) state.SkipWithError(ok.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_UpdateVerify)->ArgName("legacy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The reference: `minisign -V` on the same file and signature (reading the file from the page cache).
void BM_MinisignVerify(benchmark::State& state) {
  auto& f = fixture();
  fs::path file = state.range(0) ? f.legacy_file : f.package_file;
  std::string cmd = "minisign -q -V -p " + testing::shell_quote(f.key->pub_file().string()) + " -m " +
                    testing::shell_quote(file.string()) + " >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("minisign -V failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}
BENCHMARK(BM_MinisignVerify)->ArgName("legacy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
