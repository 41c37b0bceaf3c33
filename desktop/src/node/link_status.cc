/*
 * Asks the local node for its link status and turns the JSON answer into an optional node id. The
 * overload for a NodeConnection checks the address and extracts the port, then hands over to the
 * other one, which sends the request and checks the answer field by field. A failure at any step
 * gives an empty result, so callers cannot tell an unlinked node from a silent one.
 */
#include "node/link_status.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/desktop_log.h"
#include "node/withheld_ports.h"

namespace vy::node {

std::optional<std::string> linked_node_id(Loopback& net, std::uint16_t port, const std::string& admin_key) {
  if (admin_key.empty()) return std::nullopt;
  auto reply = net.get(port, "/api/v1/fleet/status", admin_key);
  // The node the supervisor found may have gone and another user's server taken its port since.
  if (reply.withheld)
    run_withheld_ports().note(port, *reply.withheld, [](std::string_view line) { app::log_line(line); });
  const auto& res = reply.response;
  if (!res || res->status != 200) return std::nullopt;
  // With exceptions turned off, malformed JSON yields a discarded value, which is_object()
  // rejects.
  auto json = nlohmann::json::parse(res->body, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto data = json.find("data");
  if (data == json.end() || !data->is_object()) return std::nullopt;
  auto linked = data->find("linked");
  auto id = data->find("nodeId");
  if (linked == data->end() || !linked->is_boolean() || !linked->get<bool>()) return std::nullopt;
  if (id == data->end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

std::optional<std::string> linked_node_id(const NodeConnection& node) {
  constexpr std::string_view prefix = "http://127.0.0.1:";
  if (!node.ready || !node.http.starts_with(prefix)) return std::nullopt;
  std::string_view digits = std::string_view(node.http).substr(prefix.size());
  unsigned port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Parsing into `unsigned` lets 70000 through to the range check; comparing `end` rejects "80x",
  // where parsing stops at the x.
  if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) return std::nullopt;
  return linked_node_id(system_loopback(), static_cast<std::uint16_t>(port), node.admin_key);
}

}  // namespace vy::node
