/*
 * Reduces the addresses of a Hub and its gateways to bare origins and keeps one Hub with its
 * gateway list, in memory under `state.mu` and in a JSON file. Loading and admitting pass through
 * the same two origin checks, so the file is trusted no more than a page's call. Admitting updates
 * the record first, then answers from `in_force`, the origins each window's policy already admits,
 * which this code reads but does not fill.
 */
#include "commands/hub_gateways.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/atomic_write.h"
#include "app/desktop_log.h"
#include "app/quote.h"
#include "app/state_dir.h"
#include "config/content_policy.h"
#include "os/file_read.h"

namespace vy::commands {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::string hub_origin(const std::string& url) {
  std::string origin = config::url_origin(url);
  return origin.starts_with("https://") || origin.starts_with("http://") ? origin : std::string();
}

std::string gateway_origin(const std::string& url) {
  std::string origin = config::admissible_origin(url);
  return origin.starts_with("wss://") || origin.starts_with("ws://") ? origin : std::string();
}

// The caller holds `state.mu`, so the two fields written belong together.
void save(const app::HubGatewayState& state, const fs::path& file) {
  nlohmann::ordered_json record{{"hub", state.hub}, {"gateways", state.gateways}};
  (void)app::write_file_atomically(file, record.dump());  // the pages still get it for this run
}

}  // namespace

fs::path hub_gateways_file(const os::Env& env) { return app::state_dir(env) / "hub-gateways.json"; }

void load_hub_gateways(app::HubGatewayState& state, const fs::path& file) {
  auto text = os::read_regular_file(file, kMaxFileBytes);
  if (!text) return;
  // With exceptions off, broken text parses to a discarded value, which fails `is_object` below
  // and leaves the state untouched.
  auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("hub") || !json["hub"].is_string() || !json.contains("gateways") ||
      !json["gateways"].is_array())
    return;
  std::string hub = hub_origin(json["hub"].get<std::string>());
  if (hub.empty()) return;
  std::vector<std::string> gateways;
  for (const auto& g : json["gateways"]) {
    std::string origin = g.is_string() ? gateway_origin(g.get<std::string>()) : std::string();
    if (origin.empty()) app::log_line("hub-gateways.json: an entry that is no plain gateway origin is left out: " +
                                      app::quote_literal(g.dump()));
    if (!origin.empty() && std::find(gateways.begin(), gateways.end(), origin) == gateways.end() &&
        gateways.size() < kMaxHubGateways)
      gateways.push_back(origin);
  }
  // Locked only once everything is checked; Hub and list then change together.
  std::lock_guard lock(state.mu);
  state.hub = hub;
  state.gateways = std::move(gateways);
}

Result<bool> admit_hub_gateway(app::HubGatewayState& state, const std::string& window, const std::string& hub,
                               const std::string& url, const fs::path& file) {
  std::string hub_base = hub_origin(hub);
  if (hub_base.empty()) return err("Hub 地址不可用：" + app::quote_literal(hub));
  std::string origin = gateway_origin(url);
  if (origin.empty()) {
    // Only a plain origin widens the pages' policy; the log keeps what a Hub tried to have admitted.
    app::log_line("gateway address refused (not a plain wss:// origin, or ws:// on loopback): " +
                  app::quote_literal(url));
    return err("网关地址不被接受：" + app::quote_literal(url));
  }
  std::lock_guard lock(state.mu);
  bool changed = false;
  if (state.hub != hub_base) {
    state.hub = hub_base;
    state.gateways.clear();
    changed = true;
  }
  // A known origin keeps its place, so the front is the one admitted earliest, not the one least
  // recently used.
  if (std::find(state.gateways.begin(), state.gateways.end(), origin) == state.gateways.end()) {
    if (state.gateways.size() >= kMaxHubGateways) state.gateways.erase(state.gateways.begin());
    state.gateways.push_back(origin);
    changed = true;
  }
  if (changed) save(state, file);
  // `[]` adds an empty list for a window not seen before, so its answer is true. The answer does
  // not depend on `changed`: a recorded origin may still be missing from this window's policy.
  const auto& in_force = state.in_force[window];
  return std::find(in_force.begin(), in_force.end(), origin) == in_force.end();
}

}  // namespace vy::commands
