// What the supervisor needs from outside itself, gathered in one place: the environment, the programs it
// runs, the network, the clock, the log and where the delivered node lies. The product uses the real
// ones with the fixed waits below; tests pass scripted ones and shorter waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/locations.h"
#include "node/withheld_ports.h"
#include "os/env.h"
#include "os/process.h"

namespace vy::node {

class Loopback;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps.
Clock& real_clock();

// Every wait of the supervisor.
struct Timing {
  // After a start the node gets start_probes × probe_pause to answer. The probes come soon and often at
  // first (a node that listens within milliseconds is seen within milliseconds), the pause growing with
  // the time already waited up to probe_pause; the total wait stays the same.
  int start_probes = 30;
  std::chrono::milliseconds probe_pause{1000};
  std::chrono::milliseconds first_probe_pause{5};
  int workspace_probes = 10;                       // after a workspace change
  std::chrono::milliseconds stop_deadline{15000};  // ending the task's node processes
  std::chrono::milliseconds stop_pause{500};
  std::chrono::milliseconds reset_settle{300};  // after stopping the task for a reset
  int admin_key_reads = 10;                     // the node may still be writing admin.json
  std::chrono::milliseconds admin_key_pause{100};
  std::chrono::milliseconds port_connect{300};  // the port search's connect attempt
  std::vector<std::chrono::milliseconds> copy_retry_pauses{
      std::chrono::milliseconds(200), std::chrono::milliseconds(400), std::chrono::milliseconds(600),
      std::chrono::milliseconds(800), std::chrono::milliseconds(1000)};
};

struct Deps {
  const os::Env* env = nullptr;
  os::ProcessRunner* runner = nullptr;
  Loopback* net = nullptr;
  Clock* clock = nullptr;
  // The delivered node program and server script.
  std::function<app::Sidecar()> sidecar;
  // A desktop log line.
  std::function<void(std::string_view)> log;
  // Deletes one entry of the data folder during a reset: a real folder with its content, anything else
  // (a file, a link) itself, never what a link points to.
  std::function<std::error_code(const std::filesystem::path&)> remove_entry;
  Timing timing;
  // The node's default port; the port search covers it and the 20 after it.
  std::uint16_t default_port = 8787;
  // This program's version, the first field of the runtime stamp.
  std::string app_version = "0.3.25";
  // Passed to a node child, which ends itself when this process is gone.
  int parent_pid = 0;
  // Requested when the program quits: the waits for a node end at once (the clock's sleeps and the network's
  // reads are given the same token by whoever builds these).
  std::stop_token stop;
  // Where ports held by another user are noted, so that each is logged once: the run's own memory unless
  // a test gives one of its own.
  WithheldPorts* withheld_ports = &run_withheld_ports();
  // Whether the system has the task scheduler the node service runs under. Without one there is no
  // service to query, install or restart: the node always runs as this program's child.
  bool has_task_scheduler = true;
};

// The real environment, programs, sockets, clock and desktop log, with the product's waits.
Deps system_deps();

// The default `remove_entry`.
std::error_code remove_dir_entry(const std::filesystem::path& entry);

// Names fixed by the Windows side: the scheduled task, the service manager as logs name it, and the
// system programs the supervisor runs.
inline constexpr const char* kTaskName = "VYAgentNode";
inline constexpr const char* kServiceManager = "WindowsTask";

}  // namespace vy::node
