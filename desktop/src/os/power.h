// Keeping the machine awake: a request that the system does not go to sleep while it is idle.
#pragma once

#include <memory>
#include <string>

#include "core/result.h"

namespace vy::os {

class PowerRequest {
 public:
  virtual ~PowerRequest() = default;
  // Asks the system to stay awake. Holding again while held renews the request; where the system keeps a
  // request until it is withdrawn, that renewal changes nothing.
  virtual Result<void> hold() = 0;
  // Withdraws the request; nothing happens when none is held.
  virtual void release() = 0;
};

// The system's request. On Linux it is an inhibitor lock of logind ("sleep:idle", mode "block") taken over
// the system bus and held for as long as its file descriptor stays open; `who` names this program in the
// list of inhibitors. `bus_address` connects to another bus instead of the system bus (tests). Without a
// bus or logind, hold() fails with the reason and nothing is held.
std::unique_ptr<PowerRequest> make_power_request(std::string who, std::string bus_address = "");

}  // namespace vy::os
