// Test doubles for the supervisor: a clock that only pretends to sleep, a scripted loopback network, a
// stand-in Task Scheduler on the recording process runner, and a sandbox that wires them into Deps over
// fresh folders. Test code only (header-only; no product target includes it).
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/temp_dir_for_tests.h"
#include "node/deps.h"
#include "node/loopback.h"
#include "os/fake/fake_process.h"

namespace vy::node::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep(std::chrono::milliseconds d) override {
    sleeps.push_back(d);
    now_ += d;
  }
  std::chrono::milliseconds slept() const {
    std::chrono::milliseconds total{0};
    for (auto d : sleeps) total += d;
    return total;
  }
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  std::chrono::steady_clock::time_point now_{};
};

// What answers on one scripted port.
struct FakeNode {
  int health_status = 200;
  std::string health_body = R"({"status":"ok"})";
  // /api/v1/fleet/status and /node/info accept exactly this key; none: every key is refused.
  std::optional<std::string> admin_key;
  std::string version = "0.3.25";
  // The link status's answer: not linked unless a test says otherwise.
  std::string fleet_body = R"({"data":{}})";
};

struct Request {
  uint16_t port;
  std::string path;
  std::optional<std::string> bearer;
};

// Who holds a listening port, as the real client learns it from the system before it sends anything.
enum class Holder { this_user, other_user, unknown };

class FakeNet final : public Loopback {
 public:
  std::map<uint16_t, FakeNode> nodes;  // listening ports
  std::map<uint16_t, Holder> holders;  // the owner table: this user's unless named here
  std::vector<Request> requests;       // what reached a server
  std::vector<Request> withheld;       // what was not sent, the server being another user's
  std::vector<uint16_t> connects_tried;

  LoopbackReply get(uint16_t port, std::string_view path, const std::optional<std::string>& bearer) override {
    auto it = nodes.find(port);
    if (it != nodes.end()) {
      auto holder = holders.find(port);
      if (holder != holders.end() && holder->second != Holder::this_user) {
        withheld.push_back({port, std::string(path), bearer});
        if (holder->second == Holder::other_user) return {std::nullopt, Withheld{true, {}}};
        return {std::nullopt, Withheld{false, "cannot read the system's socket table: No such file or directory"}};
      }
    }
    requests.push_back({port, std::string(path), bearer});
    if (it == nodes.end()) return {};
    return {answer(it->second, path, bearer), std::nullopt};
  }
  bool connects(uint16_t port, std::chrono::milliseconds) override {
    connects_tried.push_back(port);
    return nodes.count(port) != 0;
  }
  static LoopbackResponse answer(const FakeNode& n, std::string_view path, const std::optional<std::string>& bearer) {
    if (path == "/healthz") return LoopbackResponse{static_cast<uint16_t>(n.health_status), n.health_body};
    bool authorised = n.admin_key && bearer == n.admin_key;
    if (!authorised) return LoopbackResponse{401, R"({"error":{"code":"unauthorized"}})"};
    if (path == "/api/v1/fleet/status") return LoopbackResponse{200, n.fleet_body};
    if (path == "/api/v1/node/info") return LoopbackResponse{200, R"({"data":{"version":")" + n.version + "\"}}"};
    return LoopbackResponse{404, "{}"};
  }
  // The ports asked for /healthz, in order.
  std::vector<uint16_t> health_probes() const {
    std::vector<uint16_t> out;
    for (auto& r : requests)
      if (r.path == "/healthz") out.push_back(r.port);
    return out;
  }
};

// The node's own files, as a started node writes them.
inline void write_node_files(const fs::path& data, const std::string& admin_key, const std::string& tenant_key,
                             std::optional<uint16_t> port = std::nullopt) {
  write_text(data / "admin.json", R"({"apiKey":")" + admin_key + "\"}");
  write_text(data / "tenants" / "desktop" / "config.json", R"({"apiKey":")" + tenant_key + "\"}");
  if (port) write_text(data / "server-port", std::to_string(*port) + "\n");
}

// schtasks, powershell and taskkill as a Windows machine would answer them, over the fake network: the
// task's node comes up on the action's port when the task runs, and goes away when it is ended.
class FakeTaskScheduler {
 public:
  bool installed = false;
  std::string action;  // the last /TR
  bool create_fails = false;
  std::optional<std::string> run_error;  // /Run exits 1 with this on standard error
  bool run_starts_node = true;
  FakeNode node;  // what runs when the task runs
  std::string tenant_key = "tenant-from-task";
  std::vector<uint32_t> survivors;  // pids that PowerShell keeps finding (taskkill cannot end them)

  void attach(os::fake::RecordingRunner& runner, FakeNet& net) {
    using Runner = os::fake::RecordingRunner;
    runner.on({"schtasks", "/Query"}, [this](auto&) { return Runner::exits(installed ? 0 : 1); });
    runner.on({"schtasks", "/Create"}, [this](const std::vector<std::string>& argv) {
      if (create_fails) return Runner::exits(1);
      installed = true;
      action = argv.back();
      return Runner::exits(0);
    });
    runner.on({"schtasks", "/Run"}, [this, &net](auto&) {
      if (run_error) return Runner::exits(1, "", *run_error);
      if (!installed) return Runner::exits(1, "", "ERROR: The system cannot find the file specified.");
      if (run_starts_node) {
        auto [port, data] = parse_action();
        // Another program holds the port: the node cannot listen.
        if (net.nodes.count(port) && std::find(running.begin(), running.end(), port) == running.end())
          return Runner::exits(0);
        if (node.admin_key) write_node_files(data, *node.admin_key, tenant_key, port);
        net.nodes[port] = node;
        running.push_back(port);
      }
      return Runner::exits(0);
    });
    runner.on({"schtasks", "/End"}, [this, &net](auto&) {
      // A node that taskkill cannot end does not end with the task either.
      if (!survivors.empty()) return Runner::exits(0);
      for (uint16_t p : running) net.nodes.erase(p);
      running.clear();
      return Runner::exits(0);
    });
    runner.on({"powershell"}, [this](auto&) {
      std::string out;
      for (uint32_t pid : survivors) out += std::to_string(pid) + "\r\n";
      return Runner::exits(0, out);
    });
    runner.on({"taskkill"}, [](auto&) { return Runner::exits(0); });
  }

  std::pair<uint16_t, fs::path> parse_action() const {
    std::smatch m;
    static const std::regex re(R"(--port (\d+) --data-dir "([^"]*)\")");
    if (!std::regex_search(action, m, re)) return {0, {}};
    return {static_cast<uint16_t>(std::stoi(m[1])), fs::path(m[2].str())};
  }

  std::vector<uint16_t> running;
};

// Fresh folders and fakes for one test: APPDATA (so the node home is appdata/vyagent), the state folder,
// HOME, and a delivered sidecar whose server script lies inside the node program's folder.
struct Sandbox {
  app::test_support::TempDir dir;
  os::MapEnv env;
  os::fake::RecordingRunner runner;
  FakeNet net;
  FakeClock clock;
  std::vector<std::string> log;
  app::Sidecar sidecar;
  std::vector<fs::path> removed;
  WithheldPorts withheld_ports;  // this test's run
  std::function<std::error_code(const fs::path&)> remove_entry = remove_dir_entry;
  bool has_task_scheduler = true;  // false: the system has none, as on Linux

  Sandbox() {
    env.set("APPDATA", (root() / "appdata").string());
    env.set("VYAGENT_STATE_DIR", (root() / "state").string());
    env.set("HOME", (root() / "home").string());
    fs::path side = root() / "sidecar";
    sidecar = {side / app::kNodeProgram, side / "dist" / "server" / "index.js"};
    write_text(sidecar.node, "#!/bin/sh\n");
    write_text(sidecar.entry, "// server\n");
    write_text(side / "package.json", R"({"name":"node","version":"0.3.25"})");
  }

  const fs::path& root() const { return dir.path(); }
  fs::path node_home() const { return root() / "appdata" / "vyagent"; }
  fs::path state() const { return root() / "state"; }

  // Spawned children act like the node: they listen on PORT and write their files (admin.json keeps an
  // existing key, else ADMIN_API_KEY). With `come_up` false they never answer.
  void spawned_nodes(bool come_up) {
    runner.on_spawn([this, come_up](const os::SpawnRequest& req) -> Result<std::unique_ptr<os::ChildProcess>> {
      std::map<std::string, std::string> vars(req.env.begin(), req.env.end());
      if (come_up) {
        auto port = static_cast<uint16_t>(std::stoi(vars["PORT"]));
        fs::path data = vars["DATA_DIR"];
        std::string admin = vars["ADMIN_API_KEY"];
        if (fs::exists(data / "admin.json")) {
          std::smatch m;
          std::string text = read_text(data / "admin.json");
          if (std::regex_search(text, m, std::regex(R"re("apiKey":"([^"]*)")re"))) admin = m[1];
        }
        write_node_files(data, admin, vars["TENANT_API_KEY"], port);
        net.nodes[port] = FakeNode{200, R"({"status":"ok"})", admin, "0.3.25"};
      }
      return runner.make_child();
    });
  }

  Deps deps() {
    Deps d;
    d.env = &env;
    d.runner = &runner;
    d.net = &net;
    d.clock = &clock;
    d.sidecar = [this] { return sidecar; };
    d.log = [this](std::string_view line) { log.emplace_back(line); };
    d.remove_entry = [this](const fs::path& p) {
      removed.push_back(p);
      return remove_entry(p);
    };
    d.parent_pid = 4242;
    d.withheld_ports = &withheld_ports;
    d.has_task_scheduler = has_task_scheduler;
    return d;
  }
};

}  // namespace vy::node::testing
