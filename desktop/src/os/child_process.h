// A child process this program started. Killing it asks the system to end it at once and does not wait.
#pragma once

namespace vy::os {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // Requests termination; the result is not reported (the caller goes on either way).
  virtual void kill() = 0;
  // Blocks until the process has ended. A child that cannot be waited for returns at once.
  virtual void wait() {}
  // Whether the process has ended, without waiting (an ended child is reaped by the question). A child
  // that cannot be asked answers false.
  virtual bool has_exited() { return false; }
};

}  // namespace vy::os
