// Running the supervisor against the stand-in local node (testing/standin-node, a Node.js server): fresh
// folders, real processes and sockets, a private port range, and waits short enough for tests. Test and
// benchmark code only; the program is given build_paths::kStandinNodeDir, the stand-in's source folder
// (vy_build_paths).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_dir_for_tests.h"
#include "core/build_paths.h"
#include "node/deps.h"
#include "node/loopback.h"
#include "node/testing/fakes.h"
#include "os/capabilities.h"
#include "os/tcp.h"

namespace vy::node::testing {

inline fs::path standin_server_js() { return fs::path(build_paths::kStandinNodeDir) / "server.js"; }

// The `node` program on PATH, or nothing (the tests are then skipped).
inline std::optional<fs::path> find_node_program() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// A block of 32 loopback ports for one test (or benchmark) alone, below the range the system hands out
// for port 0. Blocks are taken with a lock file per block, so test processes running at the same time
// never share one (a lock goes with its process); a block where anything already listens is passed over.
class PortBlock {
 public:
  static constexpr uint16_t kFirst = 20000, kSize = 32, kBlocks = 300;

  PortBlock() {
    for (uint16_t n = 0; n < kBlocks; ++n) {
      fs::path lock = fs::temp_directory_path() / ("vy-node-test-ports-" + std::to_string(n) + ".lock");
      int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && all_free(static_cast<uint16_t>(kFirst + n * kSize))) {
        fd_ = fd;
        base_ = static_cast<uint16_t>(kFirst + n * kSize);
        return;
      }
      ::close(fd);
    }
  }
  ~PortBlock() {
    if (fd_ >= 0) ::close(fd_);
  }
  PortBlock(const PortBlock&) = delete;
  PortBlock& operator=(const PortBlock&) = delete;

  // 0 when no block could be had.
  uint16_t base() const { return base_; }

 private:
  static bool all_free(uint16_t base) {
    for (uint16_t p = base; p < base + kSize; ++p)
      if (os::connect_loopback(p, std::chrono::milliseconds(300))) return false;
    return true;
  }
  int fd_ = -1;
  uint16_t base_ = 0;
};

// A server script that sets the stand-in's knobs and then runs it, as the sidecar's script would.
inline void write_entry_script(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& knobs) {
  std::string js;
  for (auto& [k, v] : knobs)
    js += "process.env[" + nlohmann::json(k).dump() + "] = " + nlohmann::json(v).dump() + ";\n";
  js +=
      "import(require('node:url').pathToFileURL(" + nlohmann::json(standin_server_js().string()).dump() + ").href);\n";
  write_text(file, js);
}

// Real processes, sockets and sleeps over fresh folders; the delivered node is `node` plus an entry
// script beside the sidecar layout (VYAGENT_NODE_BIN / VYAGENT_SERVER_ENTRY, as in a development build).
struct LiveSandbox {
  app::test_support::TempDir dir;
  os::MapEnv env;
  std::mutex log_mu;
  std::vector<std::string> log;
  fs::path node_program;
  fs::path entry;
  PortBlock ports;
  uint16_t port_base = ports.base();

  explicit LiveSandbox(const fs::path& node, const std::vector<std::pair<std::string, std::string>>& knobs = {})
      : node_program(node), entry(dir.path() / "entry" / "index.js") {
    env.set("APPDATA", (root() / "appdata").string());
    env.set("VYAGENT_STATE_DIR", (root() / "state").string());
    env.set("HOME", (root() / "home").string());
    env.set("VYAGENT_NODE_BIN", node_program.string());
    env.set("VYAGENT_SERVER_ENTRY", entry.string());
    write_entry_script(entry, knobs);
  }

  const fs::path& root() const { return dir.path(); }
  fs::path node_home() const { return root() / "appdata" / "vyagent"; }
  fs::path server_log() const { return root() / "state" / "logs" / "vyagent-server.log"; }

  Deps deps() {
    Deps d;
    d.env = &env;
    d.runner = &os::system_process_runner();
    d.net = &system_loopback();
    d.clock = &real_clock();
    d.sidecar = [this] { return app::resolve_sidecar(env); };
    d.log = [this](std::string_view line) {
      std::lock_guard lock(log_mu);
      log.emplace_back(line);
    };
    d.remove_entry = remove_dir_entry;
    d.parent_pid = os::current_pid();
    d.has_task_scheduler = os::has_task_scheduler();
    d.default_port = port_base;
    // Short pauses: the stand-in listens within a fraction of a second on an idle machine. The total
    // wait is long (60 s), so that a machine busy with other work only makes the test slower; a node
    // that is up ends the wait at once.
    d.timing.probe_pause = std::chrono::milliseconds(25);
    d.timing.start_probes = 2400;
    d.timing.admin_key_pause = std::chrono::milliseconds(20);
    d.timing.stop_deadline = std::chrono::milliseconds(1000);
    d.timing.stop_pause = std::chrono::milliseconds(50);
    d.timing.reset_settle = std::chrono::milliseconds(10);
    return d;
  }

  bool logged(const std::string& line) {
    std::lock_guard lock(log_mu);
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// Polls `ready` until it holds, for at most `limit`: for waiting on another process's state (a file it
// writes, a port it opens). The limit only keeps a broken test from hanging; it is never what a test
// checks.
inline bool wait_for_state(const std::function<bool()>& ready,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  auto give_up = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the process still runs (a zombie counts as ended).
inline bool process_alive(int pid) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// Ends a node child a test started, and waits for it.
struct ChildGuard {
  std::unique_ptr<os::ChildProcess>* child;
  ~ChildGuard() {
    if (child && *child) {
      (*child)->kill();
      (*child)->wait();
    }
  }
};

}  // namespace vy::node::testing
