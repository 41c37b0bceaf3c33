#include "os/power.h"

#include "os/windows/wide.h"

namespace vy::os {
namespace {

// The request belongs to the calling thread: the system drops it when that thread ends, and only that
// thread can withdraw it. The keep-awake worker holds, renews and releases on its own thread.
class ExecutionStateRequest final : public PowerRequest {
 public:
  ~ExecutionStateRequest() override { release(); }
  Result<void> hold() override {
    // Renewed on every call: besides the continuous flag, each call also resets the idle timer.
    if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) {
      return err("SetThreadExecutionState failed");
    }
    held_ = true;
    return {};
  }
  void release() override {
    if (!held_) return;
    ::SetThreadExecutionState(ES_CONTINUOUS);
    held_ = false;
  }

 private:
  bool held_ = false;
};

}  // namespace

std::unique_ptr<PowerRequest> make_power_request(std::string, std::string) {
  return std::make_unique<ExecutionStateRequest>();
}

}  // namespace vy::os
