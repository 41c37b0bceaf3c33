// A Node.js script a test of the real program runs beside it (a stand-in Hub, a scene of stand-ins) in a
// process of its own: told the test's process id, so it ends when the test does, its output in a log file,
// and ended with the object.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/process.h"
#include "os/process_info.h"

namespace vy::test_support {

class NodeScript {
 public:
  NodeScript(const std::filesystem::path& node, const std::filesystem::path& script,
             std::vector<std::pair<std::string, std::string>> env, const std::filesystem::path& log,
             const std::vector<std::string>& args = {})
      : log_(log) {
    os::SpawnRequest req;
    req.argv = {node.string(), script.string()};
    req.argv.insert(req.argv.end(), args.begin(), args.end());
    req.env = std::move(env);
    req.env.emplace_back("VYAGENT_PARENT_PID", std::to_string(os::current_pid()));
    req.log_file = log;
    if (auto spawned = os::system_process_runner().spawn_detached(req)) child_ = std::move(*spawned);
  }
  NodeScript(const NodeScript&) = delete;
  NodeScript& operator=(const NodeScript&) = delete;
  ~NodeScript() {
    if (!child_) return;
    child_->kill();
    child_->wait();
  }
  bool started() const { return child_ != nullptr; }
  const std::filesystem::path& log() const { return log_; }

 private:
  std::unique_ptr<os::ChildProcess> child_;
  std::filesystem::path log_;
};

}  // namespace vy::test_support
