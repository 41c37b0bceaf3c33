/*
 * Builds the message for a withheld port and logs it on the first note of that port, keeping the
 * ports already noted in a mutex-guarded set.
 */
#include "node/withheld_ports.h"

namespace vy::node {

std::string withheld_port_line(std::uint16_t port, const Withheld& why) {
  const std::string consequence = " — the node's keys are not sent there and the port is not used";
  if (why.other_user) return "port " + std::to_string(port) + " is held by another user of this computer" + consequence;
  return "could not tell who holds port " + std::to_string(port) + " (" + why.reason + ")" + consequence;
}

void WithheldPorts::note(std::uint16_t port, const Withheld& why, const std::function<void(std::string_view)>& log) {
  {
    std::lock_guard lock(mu_);
    if (!said_.insert(port).second) return;
  }
  // Runs after the lock is released, so a log callback that notes a port itself cannot deadlock on
  // mu_.
  if (log) log(withheld_port_line(port, why));
}

WithheldPorts& run_withheld_ports() {
  static WithheldPorts ports;
  return ports;
}

}  // namespace vy::node
