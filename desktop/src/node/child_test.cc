/*
 * Runs spawn_managed_child in a Sandbox with a fake network, clock and process runner. A spawn
 * hook plays the child: it reads the port and keys from the recorded request, then puts a node on
 * the fake network, writes the node's files or marks the child as ended. The start's own probes
 * find what the hook left, so hooks and occupied ports must be set up before the call. Afterwards
 * the tests compare the returned connection with the recorded spawns, children and log lines.
 * Table tests build a new Sandbox for each case, so ports and files do not carry over.
 */
#include "node/child.h"

#include <gtest/gtest.h>

#include <map>

#include "node/testing/fakes.h"
#include "node/text.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using os::fake::RecordingRunner;
using testing::FakeNode;
using testing::read_text;
using testing::Sandbox;
using testing::write_node_files;
using testing::write_text;
namespace fs = std::filesystem;

// The map serves lookups by name and loses the launch order, which is why the order test compares
// the vector itself.
std::map<std::string, std::string> launch_vars(const os::SpawnRequest& r) { return {r.env.begin(), r.env.end()}; }

TEST(NodeLaunchEnv, VariablesInOrder) {
  // Positional initialisation follows the field order of NodeLaunchEnv. Swapping the two key
  // fields there would still compile, and the expected list below would catch it.
  NodeLaunchEnv env{8789, "tk", "ak", "/d", "/ws", 321};
  using V = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(env.variables(), (V{{"HOST", "127.0.0.1"},
                                {"PORT", "8789"},
                                {"TENANT_ID", "desktop"},
                                {"TENANT_API_KEY", "tk"},
                                {"ADMIN_API_KEY", "ak"},
                                {"NODE_MODE", "desktop"},
                                {"DATA_DIR", "/d"},
                                {"WORKSPACE", "/ws"},
                                {"VYAGENT_EXIT_WITH_PARENT", "1"},
                                {"VYAGENT_PARENT_PID", "321"}}));
}

TEST(ManagedChild, TakesTheFirstFreePortAndIsFoundThroughServerPort) {
  Sandbox box;
  fs::path data = box.root() / "data";
  // An answer of any status makes a port count as used, even 503 or 404, so the search passes 8787
  // and 8788 and settles on 8789.
  box.net.nodes[8787] = FakeNode{503, "{}", std::nullopt, ""};  // foreign programs
  box.net.nodes[8788] = FakeNode{404, "", std::nullopt, ""};
  box.spawned_nodes(true);
  auto c = spawn_managed_child(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, data, std::nullopt);
  auto spawns = box.runner.spawns();
  ASSERT_EQ(spawns.size(), 1u);
  auto vars = launch_vars(spawns[0]);
  EXPECT_EQ(vars["PORT"], "8789");
  EXPECT_EQ(vars["DATA_DIR"], data.string());
  EXPECT_EQ(vars["WORKSPACE"], "/ws");
  EXPECT_EQ(vars["VYAGENT_PARENT_PID"], "4242");
  // The URL is built from the port the health wait returns, not from the one requested, so this
  // also checks that the two agree.
  EXPECT_EQ(c.http, "http://127.0.0.1:8789");
  ASSERT_TRUE(c.child);
  EXPECT_FALSE(c.error);
  EXPECT_EQ(box.log.back(), "local node ready (shell child): http://127.0.0.1:8789 data_dir=" + quoted(data) +
                                " log=" + quoted(box.state() / "logs" / "vyagent-server.log"));
}

// Keys are looked up twice. Before the launch the admin key comes from the file, then the
// environment, then a generator; once the child is healthy, the file and environment are read
// again without the generator. In the third case the child therefore gets a 64-character key while
// the connection's admin key is empty.
TEST(ManagedChild, KeysForTheStartAndForTheResult) {
  struct Case {
    const char* name;
    std::optional<std::string> env_key;
    std::optional<std::string> admin_file;
    bool node_writes_admin_file;
    std::string result_admin;  // "*" : whatever the start got
  };
  const Case cases[] = {
      {"env key, no admin.json: given and returned", "env-key", std::nullopt, false, "env-key"},
      {"admin.json wins over the env key", "env-key", "file-key", true, "file-key"},
      {"neither: a generated key is given but not returned", std::nullopt, std::nullopt, false, ""},
      {"neither, but the node wrote admin.json in time", std::nullopt, std::nullopt, true, "*"},
  };
  for (const auto& c : cases) {
    Sandbox box;
    fs::path data = box.root() / "data";
    if (c.env_key) box.env.set("ADMIN_API_KEY", *c.env_key);
    if (c.admin_file) write_node_files(data, *c.admin_file, "tenant-file");
    box.runner.on_spawn([&](const os::SpawnRequest& r) -> Result<std::unique_ptr<os::ChildProcess>> {
      auto vars = launch_vars(r);
      // Writes back the key the child was launched with, so the second lookup finds it and the "*"
      // case can expect the result to equal `given`.
      if (c.node_writes_admin_file && !c.admin_file)
        write_text(data / "admin.json", R"({"apiKey":")" + vars["ADMIN_API_KEY"] + "\"}");
      box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", vars["ADMIN_API_KEY"], "0.3.25"};
      return box.runner.make_child();
    });
    auto conn = spawn_managed_child(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, data, std::nullopt);
    auto vars = launch_vars(box.runner.spawns().at(0));
    std::string given = vars["ADMIN_API_KEY"];
    if (c.admin_file)
      EXPECT_EQ(given, *c.admin_file) << c.name;
    else if (c.env_key)
      EXPECT_EQ(given, *c.env_key) << c.name;
    else
      EXPECT_EQ(given.size(), 64u) << c.name;
    EXPECT_EQ(conn.admin_key, c.result_admin == "*" ? given : c.result_admin) << c.name;
    // The tenant key has no environment fallback: with only the admin variable set, it is still a
    // generated one of 64 characters.
    EXPECT_EQ(vars["TENANT_API_KEY"].size(), c.admin_file ? std::string("tenant-file").size() : 64u) << c.name;
    // A generated tenant key is not returned either. In the fourth case the node writes admin.json
    // alone, so the admin key comes back and the tenant key stays empty.
    EXPECT_EQ(conn.tenant_key, c.admin_file ? "tenant-file" : "") << c.name;
  }
}

TEST(ManagedChild, RotatesTheServerLog) {
  Sandbox box;
  fs::path logs = box.state() / "logs";
  // Both names exist before the start, so the rename has to replace the older copy, and "older
  // start" is lost.
  write_text(logs / "vyagent-server.log", "previous start");
  write_text(logs / "vyagent-server.log.old", "older start");
  box.spawned_nodes(true);
  (void)spawn_managed_child(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, box.root() / "data", std::nullopt);
  EXPECT_EQ(read_text(logs / "vyagent-server.log.old"), "previous start");
  EXPECT_FALSE(fs::exists(logs / "vyagent-server.log"));  // the fake child writes nothing
  // The child logs to the name that rotation has just vacated. Rotating after the spawn would move
  // the new child's log away and leave the search for a port refusal without a file.
  EXPECT_EQ(box.runner.spawns().at(0).log_file, logs / "vyagent-server.log");
}

TEST(ManagedChild, FailuresKeepTheCallersErrorAndLogTheirOwn) {
  struct Case {
    const char* name;
    std::function<void(Sandbox&)> arrange;
    std::optional<std::string> carried;
    // `own` is the failure the log must report and `error` is what the connection carries; they
    // differ when the caller brought an error along.
    std::string own;
    std::optional<std::string> error;
    int spawns;
  };
  const Case cases[] = {
      {"spawn fails",
       [](Sandbox& box) {
         box.runner.on_spawn(
             [](auto&) { return Result<std::unique_ptr<os::ChildProcess>>(err("No such file or directory")); });
       },
       std::nullopt, "spawn \"NODE\": No such file or directory", "spawn \"NODE\": No such file or directory", 1},
      {"spawn fails, carried error wins",
       [](Sandbox& box) {
         box.runner.on_spawn(
             [](auto&) { return Result<std::unique_ptr<os::ChildProcess>>(err("No such file or directory")); });
       },
       "install failed", "spawn \"NODE\": No such file or directory", "install failed", 1},
      {"all ports taken",
       [](Sandbox& box) {
         // Takes all 21 ports, both ends included, so the search fails before anything is launched
         // and the expected spawn count is 0.
         for (uint32_t p = 8787; p <= 8807; ++p) box.net.nodes[static_cast<uint16_t>(p)] = FakeNode{};
       },
       std::nullopt, "no free port in 8787..=8807 (all in use)", "no free port in 8787..=8807 (all in use)", 0},
      {"never healthy", [](Sandbox& box) { box.spawned_nodes(false); }, "carried",
       "managed server did not become healthy", "carried", 1},
  };
  for (const auto& c : cases) {
    Sandbox box;
    fs::path data = box.root() / "data";
    // Port 8799 differs from the default 8787, so the address checked below can only match if the
    // failed start read it from the node's files.
    write_node_files(data, "adm", "ten", 8799);
    c.arrange(box);
    auto conn = spawn_managed_child(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, data, c.carried);
    // The table is built before any Sandbox exists, so "NODE" marks where the node's path belongs.
    // The 6 replaced characters include both quotes, because quoted() supplies its own.
    auto replace_node = [&](std::string s) {
      auto at = s.find("\"NODE\"");
      if (at != std::string::npos) s.replace(at, 6, quoted(box.sidecar.node));
      return s;
    };
    EXPECT_FALSE(conn.child) << c.name;
    EXPECT_EQ(conn.error, c.error ? std::optional(replace_node(*c.error)) : std::nullopt) << c.name;
    EXPECT_EQ(box.log.back(), "managed server failed to start: " + replace_node(c.own) + " (see " +
                                  quoted(box.state() / "logs" / "vyagent-server.log") + ")")
        << c.name;
    // Still the most likely address and whatever keys the node's files hold.
    EXPECT_EQ(conn.http, "http://127.0.0.1:8799") << c.name;
    EXPECT_EQ(conn.admin_key, "adm") << c.name;
    EXPECT_EQ(conn.tenant_key, "ten") << c.name;
    EXPECT_EQ(box.runner.spawns().size(), static_cast<size_t>(c.spawns)) << c.name;
    // Matters in the never-healthy case, where the child is still running when the start gives up:
    // it must be both killed and waited for.
    for (auto& child : box.runner.children()) {
      EXPECT_TRUE(child->killed) << c.name;
      EXPECT_TRUE(child->waited) << c.name;
    }
  }
}

TEST(ManagedChild, AForeignHealthyServerIsNotTakenForTheChild) {
  // Another program answers /healthz "ok" on the default port but knows nothing of our keys; the new
  // child has not written admin.json yet when the first probe runs.
  Sandbox box;
  fs::path data = box.root() / "data";
  box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", std::nullopt, ""};
  int probes_until_up = 3;
  // The child listens on its PORT after a few probes and then writes its files.
  auto deps = box.deps();
  // The start sleeps between probes, so a sleep is the moment when the test can let the child make
  // progress. Time moves on first, then the hook runs.
  struct CountingClock : Clock {
    testing::FakeClock* inner;
    std::function<void()> on_sleep;
    std::chrono::steady_clock::time_point now() override { return inner->now(); }
    void sleep(std::chrono::milliseconds d) override {
      inner->sleep(d);
      on_sleep();
    }
  } clock;
  clock.inner = &box.clock;
  clock.on_sleep = [&] {
    // The count goes 2, 1, 0, so the child comes up on the third sleep. Later sleeps take it below
    // zero and return here, which keeps the files from being written twice.
    if (--probes_until_up != 0) return;
    // at(0) needs the spawn to have been recorded by the third sleep and throws otherwise.
    auto vars = launch_vars(box.runner.spawns().at(0));
    auto port = static_cast<uint16_t>(std::stoi(vars["PORT"]));
    write_node_files(data, vars["ADMIN_API_KEY"], vars["TENANT_API_KEY"], port);
    box.net.nodes[port] = FakeNode{200, R"({"status":"ok"})", vars["ADMIN_API_KEY"], "0.3.25"};
  };
  // Replaces the clock in this local copy of the deps; it must happen before the call, and `clock`
  // has to outlive it.
  deps.clock = &clock;
  auto conn = spawn_managed_child(deps, "/ws", box.sidecar.node, box.sidecar.entry, data, std::nullopt);
  // The foreign server holds 8787 and the child was given 8788. Accepting the foreign "ok" would
  // have returned the address ending in 8787.
  EXPECT_EQ(conn.http, "http://127.0.0.1:8788");
  EXPECT_TRUE(conn.child);
}

// Another program takes the child's port between the port search and the child's listen. The child then
// ends (or says EADDRINUSE in its log and keeps running): the start moves on to the next port at once,
// at most three starts in all; a child that ends for any other reason fails the start at once.
TEST(ManagedChild, ALostPortIsNoticedAtOnceAndTheStartMovesOn) {
  // The first two differ in how the loss shows: an ended child whose port still accepts
  // connections, or a running child whose log names the refusal. EveryPortLost repeats the first
  // on each attempt, and the last has neither sign.
  enum class Loss { EndsAndPortHeld, KeepsRunningAndLogsIt, EveryPortLost, EndsForItsOwnReasons };
  struct Case {
    const char* name;
    Loss loss;
    size_t spawns;
    std::optional<std::string> http;  // none: the start fails
  };
  const Case cases[] = {
      {"the child ends, another program holds its port", Loss::EndsAndPortHeld, 2, "http://127.0.0.1:8788"},
      {"the child logs EADDRINUSE and keeps running", Loss::KeepsRunningAndLogsIt, 2, "http://127.0.0.1:8788"},
      {"every port it tries is taken in time", Loss::EveryPortLost, 3, std::nullopt},
      {"the child ends, its port still free", Loss::EndsForItsOwnReasons, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    Sandbox box;
    fs::path data = box.root() / "data";
    fs::path log = box.state() / "logs" / "vyagent-server.log";
    box.runner.on_spawn([&](const os::SpawnRequest& r) -> Result<std::unique_ptr<os::ChildProcess>> {
      auto vars = launch_vars(r);
      auto port = static_cast<uint16_t>(std::stoi(vars["PORT"]));
      auto child = box.runner.make_child();
      auto record = box.runner.children().back();
      // The current launch is already in spawns(), so a size of 1 means the first attempt: that
      // one loses 8787 and the second succeeds on 8788.
      bool loses = c.loss == Loss::EveryPortLost || (box.runner.spawns().size() == 1 && c.loss != Loss::EndsForItsOwnReasons);
      if (loses) {
        box.net.nodes[port] = FakeNode{404, "", std::nullopt, ""};  // the program that took it
        // The line is written after this attempt's rotation, so the health wait can read it. The
        // next attempt rotates it away; left in place, it would make the second child look refused
        // too.
        if (c.loss == Loss::KeepsRunningAndLogsIt)
          write_text(log, "Error: listen EADDRINUSE: address already in use 127.0.0.1:" + vars["PORT"] + "\n");
        else
          record->exited = true;
      } else if (c.loss == Loss::EndsForItsOwnReasons) {
        // The child has ended, but nothing holds its port and the log has no refusal, so the start
        // fails after one spawn although attempts remain.
        record->exited = true;
      } else {
        write_node_files(data, vars["ADMIN_API_KEY"], vars["TENANT_API_KEY"], port);
        box.net.nodes[port] = FakeNode{200, R"({"status":"ok"})", vars["ADMIN_API_KEY"], "0.3.25"};
      }
      return child;
    });
    auto conn = spawn_managed_child(box.deps(), "/ws", box.sidecar.node, box.sidecar.entry, data, std::nullopt);
    auto spawns = box.runner.spawns();
    ASSERT_EQ(spawns.size(), c.spawns) << c.name;
    // Each retry searches from the lost port plus one, so losing every time gives 8787, 8788 and
    // 8789.
    for (size_t i = 0; i < spawns.size(); ++i)
      EXPECT_EQ(launch_vars(spawns[i])["PORT"], std::to_string(8787 + i)) << c.name;
    // Noticed at the first probes, long before the 30 s the start may wait.
    EXPECT_LT(box.clock.slept(), 100ms) << c.name;
    auto children = box.runner.children();
    // On success the last child is the one handed back and must be left out: with two children
    // only index 0 is checked. On failure every child is checked.
    for (size_t i = 0; i + (c.http ? 1 : 0) < children.size(); ++i) {
      EXPECT_TRUE(children[i]->killed) << c.name;
      EXPECT_TRUE(children[i]->waited) << c.name;
    }
    if (c.http) {
      EXPECT_EQ(conn.http, *c.http) << c.name;
      EXPECT_TRUE(conn.child) << c.name;
      EXPECT_FALSE(conn.error) << c.name;
      // The whole log is searched because the ready line comes after this message.
      EXPECT_NE(std::find(box.log.begin(), box.log.end(),
                          "node port 8787 was taken by another program before the child listened — starting it on "
                          "another port"),
                box.log.end())
          << c.name;
    } else {
      EXPECT_FALSE(conn.child) << c.name;
      // Running out of attempts and ending for its own reasons give the same general error; the
      // lost port is not named in it.
      EXPECT_EQ(conn.error, "managed server did not become healthy") << c.name;
    }
  }
}

}  // namespace
}  // namespace vy::node
