#include "node/deps.h"

#include <thread>

#include "app/desktop_log.h"
#include "node/loopback.h"
#include "os/capabilities.h"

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
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status: a link (or junction) is removed itself; remove_all never descends through one.
  auto st = fs::symlink_status(entry, ec);
  if (ec) return ec;
  if (fs::is_directory(st))
    fs::remove_all(entry, ec);
  else
    fs::remove(entry, ec);
  return ec;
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
