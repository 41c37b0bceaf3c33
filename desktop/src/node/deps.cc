#include "node/deps.h"

#include <thread>

#include "app/desktop_log.h"
#include "node/loopback.h"
#include "os/capabilities.h"
#include "os/file_tree.h"

namespace vy::node {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

std::error_code remove_dir_entry(const std::filesystem::path& entry) {
  // Judged by the system itself: a link or junction is removed as itself, a folder without descending
  // through any link below it.
  return os::remove_tree(entry);
}

Deps system_deps() {
  Deps d;
  d.env = &os::system_env();
  d.runner = &os::system_process_runner();
  d.net = &system_loopback();
  d.clock = &real_clock();
  d.sidecar = [] { return app::resolve_sidecar(); };
  d.log = [](std::string_view line) { app::log_line(line); };
  d.remove_entry = remove_dir_entry;
  d.parent_pid = os::current_pid();
  d.has_task_scheduler = os::has_task_scheduler();
  return d;
}

}  // namespace vy::node
