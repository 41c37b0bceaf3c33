// The three checks built on the loopback client: which port holds this system's healthy node, which port
// a new node may take, and whether the running node is older than the delivered one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "node/deps.h"
#include "node/node_files.h"

namespace vy::node {

// Candidates, each once, in order: the service's port, the data folder's server-port, the default port.
// A candidate is healthy when /healthz answers 200 with "status" exactly "ok" and, when the data folder
// has an admin key, /api/v1/fleet/status accepts that key. A port whose server belongs to another user of
// the machine (or whose holder cannot be told) is sent nothing and never healthy; it is logged once.
// `started_with_key` is the admin key a child was just given: until the node has written admin.json it is
// the key to check with, so that another server answering /healthz on a candidate port is not taken for
// the new child.
std::optional<std::uint16_t> probe_node_health(const Deps& deps, const std::filesystem::path& data_dir,
                                               const NodeServiceState* service,
                                               const std::optional<std::string>& started_with_key = std::nullopt);

// Health probes until one finds the node, for as long as `probes` probes a full pause apart would take
// (the timing's probe_pause each), probing often at first and at the full pause later. `hopeless`, when
// given, is asked after every probe that found nothing: true ends the wait at once (the node being waited
// for can no longer come up).
std::optional<std::uint16_t> wait_until_healthy(const Deps& deps, const std::filesystem::path& data_dir,
                                                const NodeServiceState* service, int probes,
                                                const std::optional<std::string>& started_with_key = std::nullopt,
                                                const std::function<bool()>& hopeless = {});

// The first of 21 ports from `start` that refuses connections (free) or holds this system's node (its
// fleet status accepts the data folder's admin key; a server of another user is never asked). Logs "no
// free port in {}..={}" when all 21 are taken by others; stops quietly at 65535.
std::optional<std::uint16_t> find_node_port(const Deps& deps, const std::filesystem::path& data_dir,
                                            std::uint16_t start);

// "no free port in {}..={} (all in use)": the error of a start that found no port from `start` on.
std::string no_free_port_error(std::uint16_t start);

struct EngineVersionGap {
  std::string running;    // as the node reports it
  std::string delivered;  // as the delivered package.json says
};

// Present only when the node on `port` reports an older version than the package.json delivered with
// `script` (two folders up, else one). Anything unreadable or unparsable gives nothing.
std::optional<EngineVersionGap> check_engine_version(const Deps& deps, const std::filesystem::path& data_dir,
                                                     std::uint16_t port, const std::filesystem::path& script);

}  // namespace vy::node
