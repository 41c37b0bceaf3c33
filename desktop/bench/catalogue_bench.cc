// Serving an embedded web file costs a lookup and a full Brotli decode on every request (nothing is
// cached). These measure that for the largest file of the built web app, the worst case a page waits for.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "config/catalogue.h"

namespace {

const vy::config::WebFile& largest(const vy::config::Catalogue& catalogue) {
  const auto& files = catalogue.entries();
  return *std::max_element(files.begin(), files.end(),
                           [](const auto& a, const auto& b) { return a.decoded_size < b.decoded_size; });
}

void BM_CatalogueGetLargest(benchmark::State& state) {
  auto catalogue = vy::config::embedded_catalogue();
  const auto& file = largest(*catalogue);
  state.SetLabel(std::string(file.key) + " " + std::to_string(file.data.size()) + " -> " +
                 std::to_string(file.decoded_size) + " B");
  for (auto _ : state) {
    auto body = catalogue->get(file.key);
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.decoded_size));
}
BENCHMARK(BM_CatalogueGetLargest)->Unit(benchmark::kMillisecond);

// The whole request path as the shell runs it: URL to key, lookup with fallbacks, decode, content type.
void BM_ServeLargest(benchmark::State& state) {
  auto catalogue = vy::config::embedded_catalogue();
  const auto& file = largest(*catalogue);
  const std::string url = "vyagent://localhost" + std::string(file.key) + "?v=1";
  for (auto _ : state) {
    auto response =
        vy::config::serve_web_request(*catalogue, url, "vyagent://localhost", "vyagent://localhost");
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.decoded_size));
}
BENCHMARK(BM_ServeLargest)->Unit(benchmark::kMillisecond);

// A route of the web app falls back to the main page after three misses.
void BM_ServeRouteFallback(benchmark::State& state) {
  auto catalogue = vy::config::embedded_catalogue();
  for (auto _ : state) {
    auto response = vy::config::serve_web_request(*catalogue, "vyagent://localhost/fleets/a/nodes/b",
                                                  "vyagent://localhost", "vyagent://localhost");
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_ServeRouteFallback)->Unit(benchmark::kMicrosecond);

}  // namespace
