#include "node/probes.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/version.h"
#include "node/loopback.h"
#include "node/text.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

constexpr int kPortSearchSpan = 21;

// The answer of this user's server on `port`. A port whose server is another user's (or whose holder the
// system cannot tell) gets nothing sent and answers nothing, like a port nobody listens on; the log says
// so once.
std::optional<LoopbackResponse> ask(const Deps& deps, uint16_t port, std::string_view path,
                                    const std::optional<std::string>& key) {
  auto reply = deps.net->get(port, path, key);
  if (reply.withheld && deps.withheld_ports) deps.withheld_ports->note(port, *reply.withheld, deps.log);
  return std::move(reply.response);
}

bool answers_healthy(const Deps& deps, uint16_t port) {
  auto res = ask(deps, port, "/healthz", std::nullopt);
  if (!res || res->status != 200) return false;
  auto json = nlohmann::json::parse(res->body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  auto it = json.find("status");
  return it != json.end() && it->is_string() && it->get_ref<const std::string&>() == "ok";
}

bool accepts_admin_key(const Deps& deps, uint16_t port, const std::string& key) {
  auto res = ask(deps, port, "/api/v1/fleet/status", key);
  return res && res->status == 200;
}

std::optional<std::string> trimmed_version(const nlohmann::json& json) {
  if (!json.is_string()) return std::nullopt;
  return std::string(trim(json.get_ref<const std::string&>()));
}

std::optional<std::string> delivered_version(const fs::path& script) {
  fs::path folder = script.parent_path();
  std::vector<fs::path> candidates;
  if (folder.has_relative_path() && folder.parent_path() != folder) {
    fs::path parent = folder.parent_path();
    if (parent.has_relative_path()) candidates.push_back(parent.parent_path() / "package.json");
    candidates.push_back(parent / "package.json");
  }
  for (const auto& candidate : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) continue;
    std::string text;
    if (!read_file(candidate, text)) return std::nullopt;
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("version")) return std::nullopt;
    return trimmed_version(json["version"]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> probe_node_health(const Deps& deps, const fs::path& data_dir, const NodeServiceState* service,
                                          const std::optional<std::string>& started_with_key) {
  std::vector<uint16_t> candidates;
  auto add = [&](uint16_t port) {
    for (uint16_t c : candidates)
      if (c == port) return;
    candidates.push_back(port);
  };
  if (service) add(service->port);
  if (auto port = read_server_port(data_dir)) add(*port);
  add(deps.default_port);

  for (uint16_t port : candidates) {
    if (deps.stop.stop_requested()) return std::nullopt;
    if (!answers_healthy(deps, port)) continue;
    // Read afresh for every candidate: the node may have written it in the meantime.
    auto key = read_admin_key(data_dir);
    if (!key) key = started_with_key;
    if (!key || accepts_admin_key(deps, port, *key)) return port;
  }
  return std::nullopt;
}

std::optional<uint16_t> wait_until_healthy(const Deps& deps, const fs::path& data_dir, const NodeServiceState* service,
                                           int probes, const std::optional<std::string>& started_with_key,
                                           const std::function<bool()>& hopeless) {
  using std::chrono::milliseconds;
  if (probes <= 0) return std::nullopt;
  // The same total wait as `probes` probes a full pause apart, spent differently: each pause is a 32nd of
  // the time waited so far (so a node is seen at most about 3 % after it starts to listen; a probe of a
  // port nobody listens on costs microseconds), from a few milliseconds up to the full pause. The last
  // probe comes at the end of the wait.
  const milliseconds budget = deps.timing.probe_pause * probes;
  const milliseconds shortest =
      std::max(milliseconds(1), std::min(deps.timing.first_probe_pause, deps.timing.probe_pause));
  milliseconds waited{0};
  for (;;) {
    // A quit ends the wait: nobody will use the node any more.
    if (deps.stop.stop_requested()) return std::nullopt;
    if (auto port = probe_node_health(deps, data_dir, service, started_with_key)) return port;
    if (waited >= budget || deps.stop.stop_requested() || (hopeless && hopeless())) return std::nullopt;
    milliseconds pause = std::clamp(waited / 32, shortest, std::max(shortest, deps.timing.probe_pause));
    pause = std::min(pause, budget - waited);
    deps.clock->sleep(pause);
    waited += pause;
  }
}

std::optional<uint16_t> find_node_port(const Deps& deps, const fs::path& data_dir, uint16_t start) {
  uint32_t port = start;
  for (int i = 0; i < kPortSearchSpan; ++i, ++port) {
    auto p = static_cast<uint16_t>(port);
    if (!deps.net->connects(p, deps.timing.port_connect)) return p;
    // Taken: by this system's node when it accepts the key; by another program (or another user, whose
    // server is never sent the key) otherwise.
    if (auto key = read_admin_key(data_dir); key && accepts_admin_key(deps, p, *key)) return p;
    if (p == 65535) return std::nullopt;
  }
  uint32_t last = std::min<uint32_t>(static_cast<uint32_t>(start) + kPortSearchSpan - 1, 65535);
  deps.log("no free port in " + std::to_string(start) + "..=" + std::to_string(last));
  return std::nullopt;
}

std::string no_free_port_error(uint16_t start) {
  uint32_t last = std::min<uint32_t>(static_cast<uint32_t>(start) + kPortSearchSpan - 1, 65535);
  return "no free port in " + std::to_string(start) + "..=" + std::to_string(last) + " (all in use)";
}

std::optional<EngineVersionGap> check_engine_version(const Deps& deps, const fs::path& data_dir, uint16_t port,
                                                     const fs::path& script) {
  auto key = read_admin_key(data_dir);
  if (!key) return std::nullopt;
  auto res = ask(deps, port, "/api/v1/node/info", *key);
  if (!res || res->status != 200) return std::nullopt;
  auto json = nlohmann::json::parse(res->body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  auto data = json.find("data");
  if (data == json.end() || !data->is_object() || !data->contains("version")) return std::nullopt;
  auto running = trimmed_version((*data)["version"]);
  if (!running) return std::nullopt;
  auto delivered = delivered_version(script);
  if (!delivered) return std::nullopt;
  auto r = app::parse_version(*running), d = app::parse_version(*delivered);
  if (!r || !d || !(*r < *d)) return std::nullopt;
  return EngineVersionGap{*running, *delivered};
}

}  // namespace vy::node
