// The managed states commands share, each behind its own mutex. Registered by the setup hook and looked
// up by type.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/keep_awake.h"
#include "os/child_process.h"

namespace vy::app {

// The node child process, present only when this program started the node itself, and what the pages were
// told about the node. `start_error` is set while no node could be started; a start tried again from a
// page then holds `start_mu`, so that two pages asking at once start one node. The first start, at launch,
// holds it too, and the exit path takes it, so that a child being started is stopped with the rest.
struct NodeProcessState {
  std::mutex mu;
  std::unique_ptr<os::ChildProcess> child;
  std::string http;
  std::string admin_key;
  std::string tenant_key;
  // The id the Hub knows the node by, empty while it is not linked (or not known): the pages' __VY_NODE_ID__.
  std::string node_id;
  std::optional<std::string> start_error;
  std::mutex start_mu;
};

// The Hub the pages signed in to, and the gateways (WebSocket origins) it named them, which the pages'
// content policy admits from their next load on; `in_force` holds, per window label, the gateway origins the
// window's current page was loaded with.
struct HubGatewayState {
  std::mutex mu;
  std::string hub;
  std::vector<std::string> gateways;
  std::map<std::string, std::vector<std::string>> in_force;
};

struct KeepAwakeState {
  std::mutex mu;
  std::optional<KeepAwakeWorker> worker;
};

// The updater's download state: three parts, each behind its own lock.
struct PendingUpdateState {
  // A verified package waits in the update cache; only where it is travels, never its bytes.
  struct ReadyPackage {
    std::string version;
    std::filesystem::path file;
    std::uint64_t size = 0;
  };
  std::mutex downloading_mu;
  std::optional<std::string> downloading_version;
  std::mutex generation_mu;
  std::uint64_t generation = 0;
  std::mutex ready_mu;
  std::optional<ReadyPackage> ready_package;
};

}  // namespace vy::app
