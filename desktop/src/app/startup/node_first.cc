/*
 * Runs one node start on a worker and gives its outcome to whichever of take and abandon moves the
 * future out first. Neither waits under the mutex, so abandon can stop a start that take is
 * waiting for.
 */
#include "app/startup/node_first.h"

#include <utility>

namespace vy::app {

NodeFirst::NodeFirst(StartFn start) : start_(std::move(start)) {}

NodeFirst::~NodeFirst() {
  abandon();
  // Joined even after take: destroying a joinable thread would terminate the process.
  if (worker_.joinable()) worker_.join();
}

void NodeFirst::begin(const std::string& workspace) {
  std::lock_guard lock(mu_);
  if (workspace_) return;
  workspace_ = workspace;
  // A stop requested before begin still reaches the start through this token.
  std::packaged_task<node::NodeConnection()> task([start = start_, workspace, stop = stop_.get_token()] {
    return start(workspace, stop);
  });
  outcome_ = task.get_future();
  worker_ = std::thread(std::move(task));
}

node::NodeConnection NodeFirst::take(const std::string& workspace, std::stop_token stop) {
  std::future<node::NodeConnection> outcome;
  {
    std::lock_guard lock(mu_);
    if (abandoned_) {
      node::NodeConnection none;
      none.error = "the program quit before the node started";
      return none;
    }
    // Begun for /a but asked for /b, the future stays here for abandon.
    if (workspace_ == workspace && outcome_.valid()) outcome = std::move(outcome_);
  }
  if (!outcome.valid()) return start_(workspace, std::move(stop));
  // The caller's stop (a quit) reaches the start under way as it would reach one made here.
  std::stop_callback forward(stop, [this] { stop_.request_stop(); });
  return outcome.get();
}

void NodeFirst::stop() { stop_.request_stop(); }

void NodeFirst::abandon() {
  std::future<node::NodeConnection> outcome;
  {
    std::lock_guard lock(mu_);
    abandoned_ = true;
    outcome = std::move(outcome_);
  }
  stop_.request_stop();
  // Nothing was begun, or take has the outcome.
  if (!outcome.valid()) return;
  auto node = outcome.get();
  if (node.child) node.child->kill();
}

}  // namespace vy::app
