// The folders and files the supervisor shares with the local node: the node home with service.json, the
// node's own key and port files in its data folder, and the keys the supervisor makes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "os/env.h"

namespace vy::node {

// The installed node service: always the scheduled task, whose settings live in service.json.
struct NodeServiceState {
  std::filesystem::path definition;  // <node home>/runtime/service.json
  std::filesystem::path data_dir;
  std::filesystem::path log;
  std::uint16_t port = 8787;
};

// APPDATA/vyagent, else USERPROFILE/AppData/Roaming/vyagent. Where neither is set (never on Windows) the
// per-user configuration folder HOME/.config stands in for APPDATA, so that the node's data never lands
// in whatever the current folder happens to be; only without HOME either, ./vyagent.
std::filesystem::path default_node_home(const os::Env& env = os::system_env());

// service.json's text: compact, members in the order dataDir, log, port.
std::string service_definition_json(const NodeServiceState& state);
// The state read from `definition` over the defaults (data folder the node home, its node.log, 8787).
// A missing or malformed file, or members of the wrong type, leave the defaults.
NodeServiceState read_service_definition(const std::filesystem::path& node_home);
Result<void> write_service_definition(const NodeServiceState& state);

// "apiKey" of admin.json in the folder, when a non-empty string.
std::optional<std::string> read_admin_key(const std::filesystem::path& data_dir);
// "apiKey" of the first tenants/<x>/config.json that has one, in listing order.
std::optional<std::string> read_tenant_api_key(const std::filesystem::path& data_dir);
// tenant.key in the folder, trimmed; nothing when empty or unreadable.
std::optional<std::string> read_tenant_key_file(const std::filesystem::path& runtime_dir);
// The first five ASCII digits anywhere in server-port, when they make a port (at most 65535).
std::optional<std::uint16_t> read_server_port(const std::filesystem::path& data_dir);
// ADMIN_API_KEY when set and not empty.
std::optional<std::string> admin_key_from_env(const os::Env& env);

// Two random version-4 UUIDs from the system's random source, as 32 lower-case hex digits each: 64
// characters. Fails only when the system has no random source to read.
Result<std::string> generate_node_key();

}  // namespace vy::node
