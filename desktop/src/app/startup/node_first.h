// The local node's start, begun before the toolkit and the web engine start rather than in the setup hook:
// the node takes longest of everything the first page waits for, so it starts as soon as this process is
// known to be the only instance, and the setup hook later takes its outcome as if it had started it.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "node/connection.h"

namespace vy::app {

class NodeFirst {
 public:
  using StartFn = std::function<node::NodeConnection(const std::string& workspace, std::stop_token stop)>;

  explicit NodeFirst(StartFn start);
  ~NodeFirst();
  NodeFirst(const NodeFirst&) = delete;
  NodeFirst& operator=(const NodeFirst&) = delete;

  // Starts the node for `workspace` on a thread of its own. Once only; later calls do nothing.
  void begin(const std::string& workspace);

  // The node of `workspace`: the outcome of the start begun earlier, waited for, or, when none was begun
  // (or for another workspace), a start made now. `stop` ends the wait as it would end a start made here.
  // Taken once: a later call starts the node again. After `abandon`, answers no node and starts none.
  node::NodeConnection take(const std::string& workspace, std::stop_token stop);

  // Tells the start under way to stop (a quit signal before anything could take the node); waits for
  // nothing.
  void stop();

  // For a start-up that ends before anything took the node: the start is told to stop and waited for, and
  // a child it started is ended.
  void abandon();

 private:
  StartFn start_;
  std::mutex mu_;
  std::stop_source stop_;
  std::optional<std::string> workspace_;
  bool abandoned_ = false;
  std::future<node::NodeConnection> outcome_;
  std::thread worker_;
};

}  // namespace vy::app
