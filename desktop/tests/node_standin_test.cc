// The supervisor against the stand-in local node: real node processes, loopback sockets and files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "node/child.h"
#include "node/reset.h"
#include "node/supervisor.h"
#include "node/testing/standin.h"
#include "node/text.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using testing::ChildGuard;
using testing::LiveSandbox;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;
using Json = nlohmann::json;

class StandinNode : public ::testing::Test {
 protected:
  void SetUp() override {
    auto node = testing::find_node_program();
    if (!node) GTEST_SKIP() << "no node program on PATH";
    node_ = *node;
  }
  fs::path node_;
};

Json launch_record(const fs::path& data) { return Json::parse(read_text(data / "standin-launch.json")); }

uint16_t port_of(const std::string& http) { return static_cast<uint16_t>(std::stoi(http.substr(http.rfind(':') + 1))); }

// A stand-in that is not ours: its own data folder and keys, on `port`.
struct ForeignNode {
  std::unique_ptr<os::ChildProcess> child;
  ForeignNode(const fs::path& node, const fs::path& dir, uint16_t port) {
    os::SpawnRequest req;
    req.argv = {node.string(), testing::standin_server_js().string()};
    req.env = {{"PORT", std::to_string(port)},
               {"DATA_DIR", (dir / "foreign").string()},
               {"ADMIN_API_KEY", "foreign-admin-key"},
               {"VYAGENT_PARENT_PID", std::to_string(os::current_pid())}};
    req.log_file = dir / "foreign.log";
    auto spawned = os::system_process_runner().spawn_detached(req);
    if (spawned) child = std::move(*spawned);
    testing::wait_for_state([port] { return http_get_loopback(port, "/healthz", std::nullopt).has_value(); });
  }
  ~ForeignNode() {
    if (!child) return;
    child->kill();
    child->wait();
  }
};

TEST_F(StandinNode, ColdStartGivesAHealthyChild) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  auto c = ensure_local_node(box.deps(), (box.root() / "ws").string());
  ChildGuard guard{&c.child};
  ASSERT_TRUE(c.child) << (c.error ? *c.error : "");
  EXPECT_EQ(c.http, loopback_url(box.port_base));
  // Without a task scheduler the child is the way the node runs, not a fallback: no error.
  EXPECT_FALSE(c.error) << *c.error;
  EXPECT_EQ(c.admin_key, *read_admin_key(box.node_home()));
  EXPECT_EQ(c.tenant_key, *read_tenant_api_key(box.node_home()));
  EXPECT_EQ(c.admin_key.size(), 64u);

  // The node accepts the keys it was handed.
  auto info = http_get_loopback(box.port_base, "/api/v1/node/info", c.admin_key);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  auto launch = launch_record(box.node_home());
  EXPECT_EQ(launch["startedAs"], "child");
  EXPECT_EQ(launch["argv"], Json::array());
  EXPECT_EQ(launch["env"]["PORT"], std::to_string(box.port_base));
  EXPECT_EQ(launch["env"]["HOST"], "127.0.0.1");
  EXPECT_EQ(launch["env"]["NODE_MODE"], "desktop");
  EXPECT_EQ(launch["env"]["WORKSPACE"], (box.root() / "ws").string());
  EXPECT_EQ(launch["env"]["VYAGENT_PARENT_PID"], std::to_string(os::current_pid()));
  EXPECT_EQ(launch["pid"], c.child->pid());
  EXPECT_NE(read_text(box.server_log()).find("standin-node: listening on"), std::string::npos);
  EXPECT_TRUE(box.logged("local node ready (shell child): " + c.http + " data_dir=" + quoted(box.node_home()) +
                         " log=" + quoted(box.server_log())));
}

TEST_F(StandinNode, StaleServerPortAndAForeignNodeOnIt) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  // A previous run left its key and a server-port naming a port where another program's node now answers.
  uint16_t stale = static_cast<uint16_t>(box.port_base + 10);
  ForeignNode foreign(node_, box.root(), stale);
  write_text(box.node_home() / "server-port", std::to_string(stale) + "\n");
  write_text(box.node_home() / "admin.json", R"({"apiKey":"our-previous-key"})");
  auto c = ensure_local_node(box.deps(), (box.root() / "ws").string());
  ChildGuard guard{&c.child};
  ASSERT_TRUE(c.child);
  EXPECT_EQ(c.http, loopback_url(box.port_base));
  EXPECT_EQ(c.admin_key, "our-previous-key");  // the node keeps an existing admin.json
  EXPECT_EQ(read_server_port(box.node_home()), box.port_base);
}

TEST_F(StandinNode, BusyPreferredPortIsSkipped) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  ForeignNode foreign(node_, box.root(), box.port_base);  // healthy, but not ours
  auto c = ensure_local_node(box.deps(), (box.root() / "ws").string());
  ChildGuard guard{&c.child};
  ASSERT_TRUE(c.child);
  EXPECT_EQ(c.http, loopback_url(box.port_base + 1));
  auto status = http_get_loopback(port_of(c.http), "/api/v1/fleet/status", c.admin_key);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_NE(c.admin_key, "foreign-admin-key");
}

// The real clock, except that no pause ends before `ready` holds: the supervisor cannot run out of probes
// before the node has come up, however long a busy machine takes to start it. Counts the time asked for.
class ClockWaitingFor final : public Clock {
 public:
  explicit ClockWaitingFor(std::function<bool()> ready) : ready_(std::move(ready)) {}
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds d) override {
    testing::wait_for_state(ready_);
    asked += d;
    std::this_thread::sleep_for(d);
  }
  std::chrono::milliseconds asked{0};

 private:
  std::function<bool()> ready_;
};

// Takes the child's port the moment the child is started, before it can listen: a plain listening socket
// of this process, as any other program's server would hold it.
class RunnerLosingTheFirstPort final : public os::ProcessRunner {
 public:
  Result<os::ProcessOutput> run(const std::vector<std::string>& argv, os::Console console) override {
    return os::system_process_runner().run(argv, console);
  }
  Result<std::unique_ptr<os::ChildProcess>> spawn_detached(const os::SpawnRequest& request) override {
    if (taken_fd < 0) {
      std::map<std::string, std::string> vars(request.env.begin(), request.env.end());
      taken_port = static_cast<uint16_t>(std::stoi(vars["PORT"]));
      taken_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // As servers bind: a connection of an earlier test to this port, still in TIME_WAIT, does not keep
      // it (a listening socket still does, so the child's own bind fails all the same).
      int on = 1;
      ::setsockopt(taken_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(taken_port);
      if (::bind(taken_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(taken_fd, 8) != 0)
        return err("the test could not take the port");
    }
    return os::system_process_runner().spawn_detached(request);
  }
  ~RunnerLosingTheFirstPort() override {
    if (taken_fd >= 0) ::close(taken_fd);
  }
  int taken_fd = -1;
  uint16_t taken_port = 0;
};

TEST_F(StandinNode, APortTakenBeforeTheChildListensIsLeftForTheNext) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  RunnerLosingTheFirstPort runner;
  Deps deps = box.deps();
  deps.runner = &runner;
  // A minute's wait for a child: a start that only noticed the loss at its end would fail here.
  deps.timing.start_probes = 60;
  deps.timing.probe_pause = std::chrono::milliseconds(1000);
  auto c = ensure_local_node(deps, (box.root() / "ws").string());
  ChildGuard guard{&c.child};
  ASSERT_TRUE(c.child) << (c.error ? *c.error : "");
  EXPECT_EQ(runner.taken_port, box.port_base);
  EXPECT_EQ(c.http, loopback_url(box.port_base + 1));
  EXPECT_FALSE(c.error);
  EXPECT_TRUE(box.logged("node port " + std::to_string(box.port_base) +
                         " was taken by another program before the child listened — starting it on another port"));
  // The first child's refusal is kept beside the new start's log.
  fs::path old_log = box.server_log();
  old_log += ".old";
  EXPECT_NE(read_text(old_log).find("EADDRINUSE"), std::string::npos);
  auto status = http_get_loopback(port_of(c.http), "/api/v1/fleet/status", c.admin_key);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
}

TEST_F(StandinNode, NodeThatNeverBecomesHealthyIsEnded) {
  LiveSandbox box(node_, {{"VYSTANDIN_HEALTH", "fail"}});
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  Deps deps = box.deps();
  deps.timing.start_probes = 20;
  // The node is up (it writes server-port once it listens) before the supervisor may give up on it.
  ClockWaitingFor clock([&] { return read_server_port(box.node_home()).has_value(); });
  deps.clock = &clock;
  auto c = ensure_local_node(deps, (box.root() / "ws").string());
  EXPECT_EQ(clock.asked, 20 * deps.timing.probe_pause);  // the whole wait, then no more
  EXPECT_FALSE(c.child);
  ASSERT_TRUE(c.error);
  EXPECT_TRUE(box.logged("managed server failed to start: managed server did not become healthy (see " +
                         quoted(box.server_log()) + ")"));
  // It points at the port the node wrote, with the keys its files hold.
  EXPECT_EQ(c.http, loopback_url(read_server_port(box.node_home()).value_or(0)));
  EXPECT_EQ(c.admin_key, read_admin_key(box.node_home()).value_or(""));
  int pid = launch_record(box.node_home())["pid"];
  EXPECT_FALSE(testing::process_alive(pid)) << "the unhealthy node was left running";
}

TEST_F(StandinNode, InstalledSidecarStartsAsAChildWithoutACopy) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  // The layout an installed program has: resources/sidecar with the node program, its server script
  // and package.json, found from the resource folder rather than development variables.
  fs::path resources = box.root() / "resources";
  fs::path sidecar = resources / "sidecar";
  fs::create_directories(sidecar);
  fs::create_symlink(node_, sidecar / app::kNodeProgram);
  testing::write_entry_script(sidecar / "dist" / "server" / "index.js", {});
  write_text(sidecar / "package.json", R"({"name":"engine","version":"0.3.25"})");
  box.env.unset("VYAGENT_NODE_BIN");
  box.env.unset("VYAGENT_SERVER_ENTRY");
  Deps deps = box.deps();
  deps.sidecar = [&] { return app::resolve_sidecar_from(box.env, resources, box.root() / "bin" / "vyagent"); };
  ASSERT_EQ(deps.sidecar().node, sidecar / app::kNodeProgram);
  if (os::has_task_scheduler()) GTEST_SKIP() << "this system runs the node as a task";

  auto c = ensure_local_node(deps, (box.root() / "ws").string());
  ChildGuard guard{&c.child};
  ASSERT_TRUE(c.child) << (c.error ? *c.error : "");
  EXPECT_FALSE(c.error);
  EXPECT_FALSE(fs::exists(box.node_home() / "runtime"));  // nothing copied, no wrappers
  EXPECT_EQ(launch_record(box.node_home())["script"], (sidecar / "dist" / "server" / "index.js").string());
  std::lock_guard lock(box.log_mu);
  EXPECT_EQ(box.log, (std::vector<std::string>{"local node ready (shell child): " + c.http + " data_dir=" +
                                               quoted(box.node_home()) + " log=" + quoted(box.server_log())}));
}

TEST_F(StandinNode, ResetEmptiesTheDataAndStartsANewChild) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  Deps deps = box.deps();
  std::string ws = (box.root() / "ws").string();
  auto first = ensure_local_node(deps, ws);
  ASSERT_TRUE(first.child);
  int old_pid = first.child->pid();
  write_text(box.node_home() / "chats" / "1.json", "{}");
  fs::create_directories(box.node_home() / "runtime");
  write_text(box.node_home() / "runtime" / "tenant.key", "kept");

  app::NodeProcessState server;
  server.child = std::move(first.child);
  auto answer = reset_node_data(deps, server, ws);
  ChildGuard guard{&server.child};
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_TRUE(server.child);
  EXPECT_NE(server.child->pid(), old_pid);
  EXPECT_FALSE(testing::process_alive(old_pid));
  EXPECT_FALSE(fs::exists(box.node_home() / "chats"));
  EXPECT_EQ(read_text(box.node_home() / "runtime" / "tenant.key"), "kept");
  EXPECT_NE((*answer)["adminKey"], first.admin_key);
  EXPECT_EQ((*answer)["adminKey"], *read_admin_key(box.node_home()));
  EXPECT_EQ((*answer)["tenantKey"], *read_tenant_api_key(box.node_home()));
  auto status =
      http_get_loopback(port_of((*answer)["http"]), "/api/v1/fleet/status", (*answer)["adminKey"].get<std::string>());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
}

// Real sleeps that first wait for the node's key file: the reset's probes then run out only once the
// unhealthy node has written it, however slow the machine.
class AfterKeyFileClock final : public Clock {
 public:
  explicit AfterKeyFileClock(fs::path data) : data_(std::move(data)) {}
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds d) override {
    testing::wait_for_state([&] { return read_admin_key(data_).has_value(); });
    std::this_thread::sleep_for(d);
  }

 private:
  fs::path data_;
};

TEST_F(StandinNode, AResetWhoseNodeWroteItsKeysButNeverAnsweredFailsAndAnotherTryBringsItBack) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  std::string ws = (box.root() / "ws").string();
  auto first = ensure_local_node(box.deps(), ws);
  ASSERT_TRUE(first.child) << (first.error ? *first.error : "");
  app::NodeProcessState server;
  server.child = std::move(first.child);
  ChildGuard guard{&server.child};

  // The node started by the reset writes its files but answers its health probe with 503.
  testing::write_entry_script(box.entry, {{"VYSTANDIN_HEALTH", "fail"}});
  AfterKeyFileClock clock(box.node_home());
  Deps unhealthy = box.deps();
  unhealthy.clock = &clock;
  unhealthy.timing.start_probes = 20;
  auto failed = reset_node_data(unhealthy, server, ws);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "managed server did not become healthy");
  EXPECT_TRUE(read_admin_key(box.node_home()));
  EXPECT_FALSE(server.child);

  testing::write_entry_script(box.entry, {});
  auto again = reset_node_data(box.deps(), server, ws);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(server.child);
  auto status =
      http_get_loopback(port_of((*again)["http"]), "/api/v1/fleet/status", (*again)["adminKey"].get<std::string>());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
}

// schtasks emulated over real processes: /Run starts what the task would (wscript running vyagent.vbs
// running vyagent.cmd), read from the /TR action and the vyagent.cmd the supervisor wrote. So the wrappers
// are checked end to end: their variables, folders, arguments and escaping reach a real node.
class LiveTaskScheduler {
 public:
  LiveTaskScheduler() {
    using Runner = os::fake::RecordingRunner;
    runner.on({"schtasks", "/Query"}, [this](auto&) { return Runner::exits(action.empty() ? 1 : 0); });
    runner.on({"schtasks", "/Create"}, [this](const std::vector<std::string>& argv) {
      action = argv.back();
      return Runner::exits(0);
    });
    runner.on({"schtasks", "/Run"}, [this](auto&) {
      // A task already running is not started twice.
      if (node && testing::process_alive(node->pid())) return Runner::exits(0);
      auto started = run_action();
      return started ? Runner::exits(0) : Runner::exits(1, "", "ERROR: " + started.error());
    });
    runner.on({"schtasks", "/End"}, [this](auto&) {
      end();
      return Runner::exits(0);
    });
  }
  ~LiveTaskScheduler() { end(); }

  void end() {
    if (!node) return;
    node->kill();
    node->wait();
    node.reset();
  }

  os::fake::RecordingRunner runner;
  std::string action;
  std::unique_ptr<os::ChildProcess> node;

 private:
  static std::string unescape(std::string s) { return std::regex_replace(s, std::regex("%%"), "%"); }

  Result<void> run_action() {
    std::smatch m;
    static const std::regex action_re(R"re(^wscript\.exe //B "([^"]+)" (.*)$)re");
    if (!std::regex_match(action, m, action_re)) return err("bad action: " + action);
    fs::path vbs = m[1].str();
    std::vector<std::string> args;
    static const std::regex arg_re(R"re("([^"]*)"|(\S+))re");
    std::string rest = m[2];
    for (std::sregex_iterator it(rest.begin(), rest.end(), arg_re), end; it != end; ++it)
      args.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());

    std::string cmd = read_text(vbs.parent_path() / "vyagent.cmd");
    os::SpawnRequest req;
    static const std::regex set_re(R"re(^set "([A-Z_]+)=(.*)"$)re");
    static const std::regex cd_re(R"re(^cd /d "(.*)"$)re");
    static const std::regex run_re(R"re(^"([^"]+)" "([^"]+)" %\* >> "([^"]+)" 2>&1$)re");
    size_t start = 0;
    while (start < cmd.size()) {
      size_t eol = cmd.find("\r\n", start);
      if (eol == std::string::npos) return err("line without CRLF");
      std::string line = cmd.substr(start, eol - start);
      start = eol + 2;
      if (std::regex_match(line, m, set_re))
        req.env.emplace_back(m[1], unescape(m[2]));
      else if (std::regex_match(line, m, cd_re))
        req.cwd = unescape(m[1]);
      else if (std::regex_match(line, m, run_re)) {
        req.argv = {unescape(m[1]), unescape(m[2])};
        req.argv.insert(req.argv.end(), args.begin(), args.end());
        req.log_file = unescape(m[3]);
      } else if (line != "@echo off") {
        return err("unexpected line: " + line);
      }
    }
    auto child = os::system_process_runner().spawn_detached(req);
    if (!child) return err(child.error());
    node = std::move(*child);
    return {};
  }
};

TEST_F(StandinNode, TaskInstalledAdoptedAndGivenANewWorkspace) {
  LiveSandbox box(node_);
  ASSERT_NE(box.port_base, 0) << "no free block of test ports";
  // A delivered sidecar folder: the node program (linked, it is large) and the script inside it.
  fs::path sidecar = box.root() / "sidecar";
  fs::create_directories(sidecar);
  fs::create_symlink(node_, sidecar / app::kNodeProgram);
  testing::write_entry_script(sidecar / "dist" / "server" / "index.js", {});
  write_text(sidecar / "package.json", R"({"name":"engine","version":"0.3.25"})");
  LiveTaskScheduler sched;
  Deps deps = box.deps();
  deps.runner = &sched.runner;
  deps.has_task_scheduler = true;  // Windows, emulated
  deps.sidecar = [&] { return app::Sidecar{sidecar / app::kNodeProgram, sidecar / "dist" / "server" / "index.js"}; };
  std::string ws = (box.root() / "my ws").string();

  auto c = ensure_local_node(deps, ws);
  ASSERT_TRUE(sched.node) << (c.error ? *c.error : "");
  EXPECT_FALSE(c.child);
  EXPECT_FALSE(c.error);
  EXPECT_EQ(c.http, loopback_url(box.port_base));
  EXPECT_EQ(c.admin_key, *read_admin_key(box.node_home()));
  EXPECT_EQ(c.tenant_key, *read_tenant_key_file(box.node_home() / "runtime"));
  auto launch = launch_record(box.node_home());
  EXPECT_EQ(launch["startedAs"], "task");
  EXPECT_EQ(launch["argv"], (Json{"serve", "--host", "127.0.0.1", "--port", std::to_string(box.port_base), "--data-dir",
                                  box.node_home().string()}));
  EXPECT_EQ(launch["cwd"], box.node_home().string());
  EXPECT_EQ(launch["env"]["WORKSPACE"], ws);
  EXPECT_EQ(launch["env"]["NODE_ENV"], "production");
  EXPECT_EQ(launch["script"], (box.node_home() / "runtime" / "dist" / "server" / "index.js").string());
  EXPECT_NE(read_text(box.node_home() / "node.log").find("listening on"), std::string::npos);
  EXPECT_TRUE(box.logged("local node ready: " + c.http + " service=WindowsTask data_dir=" + quoted(box.node_home()) +
                         " log=" + quoted(box.node_home() / "node.log")));

  // The next start adopts the running task node as it is.
  size_t runs_before = sched.runner.runs().size();
  {
    std::lock_guard lock(box.log_mu);
    box.log.clear();
  }
  auto again = ensure_local_node(deps, ws);
  EXPECT_EQ(again.http, c.http);
  EXPECT_EQ(again.admin_key, c.admin_key);
  EXPECT_EQ(sched.runner.runs().size(), runs_before + 1);  // the query only
  EXPECT_EQ(box.log.size(), 1u);

  // A new workspace reaches the restarted node, "%" and all. The restart does not wait for the new node to
  // write its launch record or to listen; the test waits for each, by state.
  std::string new_ws = (box.root() / "new 100% ws").string();
  int old_pid = sched.node->pid();
  apply_workspace_to_service(deps, new_ws);
  ASSERT_TRUE(sched.node);
  int new_pid = sched.node->pid();
  EXPECT_NE(new_pid, old_pid);
  auto launched_by_new_node = [&] {
    auto text = read_text(box.node_home() / "standin-launch.json");
    auto record = Json::parse(text, nullptr, false);
    return !record.is_discarded() && record.value("pid", 0) == new_pid;
  };
  ASSERT_TRUE(testing::wait_for_state(launched_by_new_node)) << "the restarted node never wrote its launch record";
  EXPECT_EQ(launch_record(box.node_home())["env"]["WORKSPACE"], new_ws);
  EXPECT_TRUE(testing::wait_for_state(
      [&] { return http_get_loopback(box.port_base, "/healthz", std::nullopt).has_value(); }));
}

}  // namespace
}  // namespace vy::node
