// Ports whose server is not this user's, said in the desktop log once per port and run: the probes ask a
// port many times a second while a node starts, and one line tells the user all there is to know.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "node/loopback.h"

namespace vy::node {

// "port {} is held by another user of this computer — ..." or "could not tell who holds port {} ({}) — ...".
std::string withheld_port_line(std::uint16_t port, const Withheld& why);

class WithheldPorts {
 public:
  // Logs the port's line the first time it is noted; later notes of the same port say nothing.
  void note(std::uint16_t port, const Withheld& why, const std::function<void(std::string_view)>& log);

 private:
  std::mutex mu_;
  std::set<std::uint16_t> said_;
};

// The program's one memory of them, shared by every start, reset and probe of the run.
WithheldPorts& run_withheld_ports();

}  // namespace vy::node
