/*
 * Plays ensure_local_node through its decisions against a fake task scheduler, network, clock and
 * process runner. The bulk is a table of scenarios: each arranges a starting state, the
 * parameterized test makes one call, and the commands, log lines and connection are compared with
 * what the scenario expects. Separate tests cover console flags, the copying of legacy data and
 * the reading of keys. Log lines are compared exactly and in order, so a changed message or an
 * extra step in the supervisor shows up here.
 */
#include "node/supervisor.h"

#include <gtest/gtest.h>

// The scenario table leaves the optional expectations out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "node/service_task.h"
#include "node/testing/fakes.h"
#include "node/text.h"
#include "node/wrappers.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using testing::FakeNode;
using testing::FakeTaskScheduler;
using testing::read_text;
using testing::Sandbox;
using testing::write_node_files;
using testing::write_text;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// One step of the tree: the program and what it was asked ("schtasks /Run", "powershell", "taskkill 4120").
Strings command_summary(const os::fake::RecordingRunner& runner) {
  // Keeps one entry per recorded command, in the same order. The table test relies on that when it
  // cuts off the commands run by the arrangement.
  Strings out;
  for (auto& argv : runner.command_lines()) {
    if (argv[0] == "schtasks")
      out.push_back("schtasks " + argv[1]);
    else if (argv[0] == "taskkill")
      out.push_back("taskkill " + argv.back());
    else
      out.push_back(argv[0]);
  }
  return out;
}

// The log path stays in the node home whatever `data` is, so this fits only services whose log was
// left there.
std::string ready_line(const Sandbox& box, uint16_t port, const fs::path& data) {
  return "local node ready: http://127.0.0.1:" + std::to_string(port) +
         " service=WindowsTask data_dir=" + quoted(data) + " log=" + quoted(box.node_home() / "node.log");
}

// The child logs into the state folder, not into its data folder, so this path stays the same when
// the child is moved to another data folder.
std::string child_ready_line(const Sandbox& box, uint16_t port, const fs::path& data) {
  return "local node ready (shell child): http://127.0.0.1:" + std::to_string(port) + " data_dir=" + quoted(data) +
         " log=" + quoted(box.state() / "logs" / "vyagent-server.log");
}

const char* kInstalling = "no node service installed — installing one from the bundled sidecar";
const char* kFallback = "no node service available — falling back to a shell-managed server child";
const char* kStarting = "node service is installed but not running — starting it";

// A task installed by an earlier run of this same application version, its node not running.
void installed_task(Sandbox& box, FakeTaskScheduler& sched, uint16_t port = 8787) {
  fs::path home = box.node_home();
  // Uses the production install and definition code, so the wrapper and the stamp match this
  // version. A scenario that wants a refresh has to spoil one of them afterwards.
  ASSERT_TRUE(install_sidecar_runtime(box.deps(), "ws", box.sidecar.node, box.sidecar.entry, home / "runtime"));
  NodeServiceState state{home / "runtime" / "service.json", home, home / "node.log", port};
  ASSERT_TRUE(write_service_definition(state));
  sched.installed = true;
  // The fake holds the same command line that create_node_task would register, including the port.
  sched.action = *node_task_action(state);
  sched.node.admin_key = "adm";
  sched.tenant_key = "ten";
}

// ... and its node up and healthy.
void running_task(Sandbox& box, FakeTaskScheduler& sched, uint16_t port = 8787) {
  installed_task(box, sched, port);
  write_node_files(box.node_home(), "adm", "ten", port);
  // The node is copied here, so a change to sched.node after this call does not reach the one
  // already running on `port`.
  box.net.nodes[port] = sched.node;
  sched.running.push_back(port);
}

// The http address, the child flag and the error are compared in every scenario, so leaving
// `error` out means that no error may be reported. Only the commands and the two keys can be left
// unchecked.
struct Expect {
  Strings commands;  // command_summary; not checked when empty
  Strings log;       // exactly
  std::string http;
  bool child = false;
  std::optional<std::string> error;
  std::optional<std::string> admin_key, tenant_key;  // checked when given
};

// The test calls arrange, then expect, then the supervisor, then check. expect gets the sandbox
// because the expected log lines contain its paths. arrange and check may be null.
struct Scenario {
  const char* name;
  // This only decides whether the fake tools are attached. The supervisor's own view is
  // box.has_task_scheduler, which a scenario sets separately.
  bool scheduler = true;  // false: no schtasks, PowerShell or taskkill at all, as on Linux
  std::function<void(Sandbox&, FakeTaskScheduler&)> arrange;
  std::function<Expect(Sandbox&)> expect;
  std::function<void(Sandbox&, FakeTaskScheduler&, const NodeConnection&)> check;
};

// No task could be created: the node runs as a child, and the connection carries the install error.
Expect child_after_failed_create(Sandbox& box) {
  // Serves both a missing schtasks and one that exits with an error. run_quiet answers false for
  // either, so the commands, the log and the carried error come out the same.
  return Expect{{"schtasks /Query", "schtasks /Create"},
                {kInstalling, "service install failed: schtasks /Create failed", kFallback,
                 child_ready_line(box, 8787, box.node_home())},
                "http://127.0.0.1:8787",
                true,
                "schtasks /Create failed"};
}

const char* kKeptOut = " — the node's keys are not sent there and the port is not used";

// An earlier run's node used the default port, whose server now belongs to someone else: healthy, and yes
// to the key the earlier node wrote.
void default_port_held_by(Sandbox& box, testing::Holder holder) {
  box.has_task_scheduler = false;
  box.spawned_nodes(true);
  write_node_files(box.node_home(), "adm", "ten", 8787);
  // The stranger is made as convincing as possible: status 200, the current version and a yes to
  // the key "adm" that the files hold. That leaves the holder of the port as the reason to turn it
  // down.
  box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", "adm", "0.3.25"};
  box.net.holders[8787] = holder;
}

void nothing_reached_8787(Sandbox& box, FakeTaskScheduler&, const NodeConnection&) {
  // No request at all may go to the port, not even a health probe, since any of them could carry a
  // key. The check on `withheld` proves that requests were held back, and that the loop did not
  // pass merely because nobody tried.
  for (const auto& r : box.net.requests) EXPECT_NE(r.port, 8787) << r.path;
  EXPECT_FALSE(box.net.withheld.empty());
}

const Scenario kScenarios[] = {
    {"task present and healthy, runtime current: adopted as it is", true,
     [](Sandbox& box, FakeTaskScheduler& sched) { running_task(box, sched); },
     [](Sandbox& box) {
       // The query is the whole list: no stop, no create and no run. The keys are the ones
       // running_task wrote to the node's files.
       return Expect{{"schtasks /Query"},
                     {ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787",
                     false,
                     std::nullopt,
                     "adm",
                     "ten"};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) { EXPECT_TRUE(box.clock.sleeps.empty()); }},

    {"task present but its node down: the task is run", true,
     [](Sandbox& box, FakeTaskScheduler& sched) { installed_task(box, sched); },
     [](Sandbox& box) {
       // The wrapper and the stamp match, so the supervisor goes straight to /Run without /End or
       // /Create.
       return Expect{{"schtasks /Query", "schtasks /Run"},
                     {kStarting, ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787",
                     false,
                     std::nullopt,
                     "adm",
                     "ten"};
     },
     nullptr},

    {"task node healthy on the port of its server-port file", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       // The node runs on 8795 and its files say so, while the definition is then rewritten to
       // 8787. The probe has to follow the node's file, and the connection has to name 8795
       // without moving or restarting anything.
       running_task(box, sched, 8795);
       ASSERT_TRUE(write_service_definition(
           {box.node_home() / "runtime" / "service.json", box.node_home(), box.node_home() / "node.log", 8787}));
     },
     [](Sandbox& box) {
       return Expect{{"schtasks /Query"}, {ready_line(box, 8795, box.node_home())}, "http://127.0.0.1:8795"};
     },
     nullptr},

    {"task's port held by another program: moved to the next free port", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       installed_task(box, sched);
       // The 503 answer makes 8787 both unhealthy and taken, so waiting there cannot help and the
       // search for another port must pass it over.
       box.net.nodes[8787] = FakeNode{503, R"({"status":"busy"})", std::nullopt, ""};
     },
     [](Sandbox& box) {
       // The first /Run is the start on 8787. After the wait, /End and powershell are the stop,
       // /Create registers port 8788 and the second /Run starts it. No taskkill appears because
       // the probe lists no leftover node.
       return Expect{
           {"schtasks /Query", "schtasks /Run", "schtasks /End", "powershell", "schtasks /Create", "schtasks /Run"},
           {kStarting, "node service unhealthy on port 8787 — retrying on port 8788",
            ready_line(box, 8788, box.node_home())},
           "http://127.0.0.1:8788",
           false,
           std::nullopt,
           "adm",
           "ten"};
     },
     [](Sandbox& box, FakeTaskScheduler& sched, const NodeConnection&) {
       // The definition and the task's command line both have to name the new port, or a later
       // start would look for the node where it does not listen.
       EXPECT_EQ(read_service_definition(box.node_home()).port, 8788);
       EXPECT_NE(sched.action.find(" --port 8788 "), std::string::npos) << sched.action;
       EXPECT_EQ(box.clock.slept(), 30s);  // one full wait on the old port
     }},

    {"no task: installed, run and adopted", true, nullptr,
     [](Sandbox& box) {
       // The second /Query comes after the install, when the supervisor looks the new task up
       // before adopting it. No /End or further /Create follows, so the fresh stamp was accepted.
       return Expect{{"schtasks /Query", "schtasks /Create", "schtasks /Run", "schtasks /Query"},
                     {kInstalling, ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787",
                     false,
                     std::nullopt};
     },
     [](Sandbox& box, FakeTaskScheduler& sched, const NodeConnection& c) {
       fs::path home = box.node_home(), runtime = home / "runtime";
       // The whole command line is compared because its quoting matters: a home folder with blanks
       // must remain one argument.
       EXPECT_EQ(sched.action, "wscript.exe //B \"" + (runtime / "vyagent.vbs").string() +
                                   "\" serve --host 127.0.0.1 --port 8787 --data-dir \"" + home.string() + "\"");
       EXPECT_EQ(read_text(runtime / "service.json"), "{\"dataDir\":\"" + home.string() + "\",\"log\":\"" +
                                                          (home / "node.log").string() + "\",\"port\":8787}");
       EXPECT_TRUE(fs::exists(runtime / app::kNodeProgram));
       EXPECT_TRUE(fs::exists(runtime / "dist" / "server" / "index.js"));
       EXPECT_TRUE(fs::is_regular_file(runtime / "vyagent.vbs"));
       // The workspace passed to ensure_local_node ends up in the wrapper script, with the CRLF
       // line ends of a Windows batch file.
       EXPECT_NE(read_text(runtime / "vyagent.cmd").find("set \"WORKSPACE=/ws\"\r\n"), std::string::npos);
       EXPECT_EQ(read_text(runtime / ".desktop-stamp"), runtime_stamp("0.3.25", box.sidecar.node, box.sidecar.entry));
       // The task's node wrote no keys (its admin_key is unset): the tenant key comes from tenant.key.
       EXPECT_EQ(c.tenant_key, *read_tenant_key_file(runtime));
       EXPECT_EQ(c.admin_key, "");
     }},

    {"system without a task scheduler (Linux): straight to the child, nothing copied, nothing failed", false,
     [](Sandbox& box, FakeTaskScheduler&) {
       // Unlike in the next scenario, the supervisor knows here that no scheduler exists. It
       // therefore tries no install and reports no error.
       box.has_task_scheduler = false;
       box.spawned_nodes(true);
     },
     [](Sandbox& box) {
       // The empty command list means "not checked" in this table, so the check below asserts
       // separately that nothing was run.
       return Expect{{}, {child_ready_line(box, 8787, box.node_home())}, "http://127.0.0.1:8787", true, std::nullopt};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection& c) {
       EXPECT_TRUE(box.runner.runs().empty());  // not even a query
       EXPECT_FALSE(fs::exists(box.node_home() / "runtime"));
       ASSERT_EQ(box.runner.spawns().size(), 1u);
       // The child is started from the delivered files in place, with the entry script as its only
       // argument.
       EXPECT_EQ(box.runner.spawns()[0].argv, (Strings{box.sidecar.node.string(), box.sidecar.entry.string()}));
       EXPECT_EQ(c.admin_key, *read_admin_key(box.node_home()));
     }},

    {"no task and schtasks missing: the node runs as a child", false,
     [](Sandbox& box, FakeTaskScheduler&) { box.spawned_nodes(true); },
     child_after_failed_create,
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection& c) {
       // has_task_scheduler is left as it was, so an install is tried first. The files it copied
       // are not used by the child, which again runs the delivered ones.
       auto spawns = box.runner.spawns();
       ASSERT_EQ(spawns.size(), 1u);
       EXPECT_EQ(spawns[0].argv, (Strings{box.sidecar.node.string(), box.sidecar.entry.string()}));
       EXPECT_EQ(spawns[0].log_file, box.state() / "logs" / "vyagent-server.log");
       EXPECT_FALSE(spawns[0].cwd);
       EXPECT_EQ(c.admin_key.size(), 64u);  // generated for the start and written by the node
       EXPECT_EQ(c.admin_key, *read_admin_key(box.node_home()));
     }},

    {"schtasks cannot create the task: child, carrying the install error", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       sched.create_fails = true;
       box.spawned_nodes(true);
     },
     child_after_failed_create,
     nullptr},

    {"development layout: no runtime copy, straight to the child", false,
     [](Sandbox& box, FakeTaskScheduler&) {
       // This entry lies outside the bundled layout, so the runtime copy is refused. The install
       // stops there, before /Create, and the query remains the only command.
       box.sidecar.entry = box.root() / "server" / "dist" / "index.js";
       box.spawned_nodes(true);
     },
     [](Sandbox& box) {
       std::string e = "bundled sidecar runtime not found (dev build uses the managed child)";
       return Expect{
           {"schtasks /Query"},
           {kInstalling, "service install failed: " + e, kFallback, child_ready_line(box, 8787, box.node_home())},
           "http://127.0.0.1:8787",
           true,
           e};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) {
       EXPECT_FALSE(fs::exists(box.node_home() / "runtime"));
     }},

    {"child that never becomes healthy: ended, connection points at the likely port", false,
     [](Sandbox& box, FakeTaskScheduler&) { box.spawned_nodes(false); },
     [](Sandbox& box) {
       // The carried install error wins: the child's own failure shows up in the log only. The
       // connection still gets an address but neither a child nor keys.
       return Expect{{"schtasks /Query", "schtasks /Create"},
                     {kInstalling, "service install failed: schtasks /Create failed", kFallback,
                      "managed server failed to start: managed server did not become healthy (see " +
                          quoted(box.state() / "logs" / "vyagent-server.log") + ")"},
                     "http://127.0.0.1:8787",
                     false,
                     "schtasks /Create failed",
                     "",
                     ""};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) {
       auto children = box.runner.children();
       ASSERT_EQ(children.size(), 1u);
       // Ending the process is not enough, it must also be waited for, so that no process is left
       // behind.
       EXPECT_TRUE(children[0]->killed);
       EXPECT_TRUE(children[0]->waited);
       EXPECT_EQ(box.clock.slept(), 30s);
     }},

    {"application updated (stamp differs): stopped, recopied, task rewritten and run", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       running_task(box, sched);
       write_text(box.node_home() / "runtime" / ".desktop-stamp", "0.3.24|old");
     },
     [](Sandbox& box) {
       // /End and the probe come before the new task because files in use cannot be replaced.
       // There is a single /Run, from the refresh itself: the node answers afterwards, so the "not
       // running" line is missing from the log.
       return Expect{{"schtasks /Query", "schtasks /End", "powershell", "schtasks /Create", "schtasks /Run"},
                     {ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787",
                     false,
                     std::nullopt,
                     "adm",
                     "ten"};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) {
       EXPECT_EQ(read_text(box.node_home() / "runtime" / ".desktop-stamp"),
                 runtime_stamp("0.3.25", box.sidecar.node, box.sidecar.entry));
     }},

    {"wrapper script missing: refreshed", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       running_task(box, sched);
       // The stamp still matches, which shows that the wrapper is checked on its own.
       fs::remove(box.node_home() / "runtime" / "vyagent.vbs");
     },
     [](Sandbox& box) {
       return Expect{{"schtasks /Query", "schtasks /End", "powershell", "schtasks /Create", "schtasks /Run"},
                     {ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787"};
     },
     nullptr},

    {"older running engine with a matching stamp: reinstalled", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       // 0.3.9 against 0.3.25 needs a comparison by number: as text, "9" would sort after "2" and
       // the old engine would look newer.
       sched.node.version = "0.3.9";
       running_task(box, sched);
       box.net.nodes[8787].version = "0.3.9";
     },
     [](Sandbox& box) {
       return Expect{{"schtasks /Query", "schtasks /End", "powershell", "schtasks /Create", "schtasks /Run"},
                     {"node engine v0.3.9 is older than the bundled v0.3.25 — reinstalling the runtime",
                      ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787"};
     },
     nullptr},

    {"refresh whose stop fails: old runtime kept, running node adopted, stop error returned", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       running_task(box, sched);
       write_text(box.node_home() / "runtime" / ".desktop-stamp", "old");
       // A node that outlives every taskkill makes the stop run to its deadline, while the copy on
       // port 8787 keeps answering.
       sched.survivors = {4120};
     },
     [](Sandbox& box) {
       std::string e = "node.exe 仍在运行（pid [4120]），引擎无法替换；请手动结束该进程后重开应用";
       // The commands are left unchecked because the probe and taskkill repeat until the deadline.
       // The check below looks only at what matters in them.
       return Expect{{},
                     {"service stop failed: " + e, "skipping runtime refresh — 引擎保持旧版本，界面功能可能与壳不一致",
                      ready_line(box, 8787, box.node_home())},
                     "http://127.0.0.1:8787",
                     false,
                     e,
                     "adm",
                     "ten"};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) {
       // The old stamp has to stay. It makes the next start try the refresh again.
       EXPECT_EQ(read_text(box.node_home() / "runtime" / ".desktop-stamp"), "old");
       Strings summary = command_summary(box.runner);
       EXPECT_EQ(std::count(summary.begin(), summary.end(), "schtasks /Create"), 0);
       // With taskkill as the last command, the task was neither rewritten nor run after the
       // failed stop.
       EXPECT_EQ(summary.back(), "taskkill 4120");
     }},

    {"task run fails everywhere: moved, then the child carries the start error", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       installed_task(box, sched);
       sched.run_error = "ERROR: Access is denied.";
       box.spawned_nodes(true);
     },
     [](Sandbox& box) {
       std::string e = "schtasks /Run VYAgentNode failed: ERROR: Access is denied.";
       // The same error turns up twice, but only the one from the first start is carried; the
       // failure on port 8788 is just logged. The child then takes 8787, the default port, which
       // is free. The 60 s are two full waits of 30 s, one for each port.
       return Expect{
           {"schtasks /Query", "schtasks /Run", "schtasks /End", "powershell", "schtasks /Create", "schtasks /Run"},
           {kStarting, "service start failed: " + e, "node service unhealthy on port 8787 — retrying on port 8788",
            "service start on port 8788 failed: " + e,
            "node service is still unhealthy — falling back to a shell-managed server child",
            child_ready_line(box, 8787, box.node_home())},
           "http://127.0.0.1:8787",
           true,
           e};
     },
     [](Sandbox& box, FakeTaskScheduler&, const NodeConnection&) { EXPECT_EQ(box.clock.slept(), 60s); }},

    {"data folder of the service unusable: the child runs in the node home", true,
     [](Sandbox& box, FakeTaskScheduler& sched) {
       installed_task(box, sched);
       // /Run succeeds here without a node coming up, so the expected log has no "service start
       // failed" line.
       sched.run_starts_node = false;
       // A regular file in the place of a parent folder makes creating anything below it fail.
       write_text(box.root() / "blocker", "a file where a folder should be");
       write_text(box.node_home() / "runtime" / "service.json",
                  R"({"dataDir":")" + (box.root() / "blocker" / "data").string() + R"(","port":8787})");
       box.spawned_nodes(true);
     },
     [](Sandbox& box) {
       fs::path bad = box.root() / "blocker" / "data";
       // The runtime copy is missing in the bad folder, so a refresh is tried and fails. No
       // definition error follows because service.json itself lies in the node home. The refresh
       // error is the one carried to the end, past the move to 8788 and over to the child.
       return Expect{
           {},
           {"service runtime refresh failed: create " + quoted(bad / "runtime") + ": Not a directory", kStarting,
            "node service unhealthy on port 8787 — retrying on port 8788",
            "node service is still unhealthy — falling back to a shell-managed server child",
            "data dir " + quoted(bad) + " is not writable — using " + quoted(box.node_home()) + " for the shell child",
            child_ready_line(box, 8787, box.node_home())},
           "http://127.0.0.1:8787",
           true,
           "create " + quoted(bad / "runtime") + ": Not a directory"};
     },
     nullptr},

    {"another user's server on the default port: sent nothing, the child runs on the next port", false,
     [](Sandbox& box, FakeTaskScheduler&) { default_port_held_by(box, testing::Holder::other_user); },
     [](Sandbox& box) {
       // The child moves on to 8788 and still gets the keys "adm" and "ten" from the files: they
       // are withheld from the stranger, not thrown away. The commands are not compared here.
       return Expect{{},
                     {"port 8787 is held by another user of this computer" + std::string(kKeptOut),
                      child_ready_line(box, 8788, box.node_home())},
                     "http://127.0.0.1:8788",
                     true,
                     std::nullopt,
                     "adm",
                     "ten"};
     },
     nothing_reached_8787},

    {"the default port's holder cannot be told: treated as another user's, the own child still starts", false,
     [](Sandbox& box, FakeTaskScheduler&) { default_port_held_by(box, testing::Holder::unknown); },
     [](Sandbox& box) {
       // An unreadable socket table must not count as permission. The outcome equals that of
       // another user's server, and only the reason in the log differs.
       return Expect{{},
                     {"could not tell who holds port 8787 (cannot read the system's socket table: No such file or "
                      "directory)" + std::string(kKeptOut),
                      child_ready_line(box, 8788, box.node_home())},
                     "http://127.0.0.1:8788",
                     true,
                     std::nullopt,
                     "adm",
                     "ten"};
     },
     nothing_reached_8787},
};

class DecisionTree : public ::testing::TestWithParam<Scenario> {};

TEST_P(DecisionTree, FollowsTheScenario) {
  const Scenario& s = GetParam();
  Sandbox box;
  FakeTaskScheduler sched;
  // Without this the runner has no rules, so each tool fails as a missing program does.
  if (s.scheduler) sched.attach(box.runner, box.net);
  if (s.arrange) s.arrange(box, sched);
  // Has to come after arrange, which may change the sandbox, and before the call, so that the
  // expectation cannot depend on the result.
  Expect e = s.expect(box);
  // What the arrangement ran is not part of the scenario.
  os::fake::RecordingRunner& runner = box.runner;
  size_t before = runner.runs().size();
  box.log.clear();

  NodeConnection c = ensure_local_node(box.deps(), "/ws");

  Strings summary = command_summary(runner);
  // Drops the entries of the arrangement by count, which leaves the commands of the call under
  // test.
  summary.erase(summary.begin(), summary.begin() + static_cast<long>(before));
  if (!e.commands.empty()) {
    EXPECT_EQ(summary, e.commands);
  }
  EXPECT_EQ(box.log, e.log);
  EXPECT_EQ(c.http, e.http);
  // Only the presence of a child is compared. Details of the process are left to the scenario's
  // own check.
  EXPECT_EQ(c.child != nullptr, e.child);
  EXPECT_EQ(c.error, e.error);
  if (e.admin_key) {
    EXPECT_EQ(c.admin_key, *e.admin_key);
  }
  if (e.tenant_key) {
    EXPECT_EQ(c.tenant_key, *e.tenant_key);
  }
  if (s.check) s.check(box, sched, c);
}

INSTANTIATE_TEST_SUITE_P(Supervisor, DecisionTree, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           // The scenario names are free text with blanks and commas, which
                           // GoogleTest does not accept in test names. The index, counted from 0,
                           // stands in: Scenario3 is the task whose port is held by another
                           // program.
                           return "Scenario" + std::to_string(info.index);
                         });

TEST(Supervisor, WindowFlagsOfTheToolsItRuns) {
  Sandbox box;
  FakeTaskScheduler sched;
  sched.attach(box.runner, box.net);
  running_task(box, sched);
  // The old stamp forces a stop and a refresh, so that powershell runs here as well as schtasks.
  write_text(box.node_home() / "runtime" / ".desktop-stamp", "old");
  (void)ensure_local_node(box.deps(), "/ws");
  for (auto& call : box.runner.runs()) {
    bool windows_tool = call.argv[0] == "powershell" || call.argv[0] == "taskkill";
    EXPECT_EQ(call.console, windows_tool ? os::Console::Shown : os::Console::Hidden) << call.argv[0];
  }
}

TEST(Supervisor, LegacyDataIsCopiedOnlyIntoAnEmptyDataFolder) {
  {
    Sandbox box;
    box.spawned_nodes(true);
    write_text(box.state() / ".vyagent_data" / "chats" / "a.json", "{}");
    (void)ensure_local_node(box.deps(), "/ws");
    // No scheduler is attached in these cases, so the run ends with a child. The migration line
    // has to come first, because the install that follows puts files into the data folder.
    EXPECT_EQ(box.log.front(),
              "migrating desktop data " + quoted(box.state() / ".vyagent_data") + " -> " + quoted(box.node_home()));
    EXPECT_EQ(read_text(box.node_home() / "chats" / "a.json"), "{}");
    EXPECT_TRUE(fs::exists(box.state() / ".vyagent_data" / "chats" / "a.json"));  // never deleted
  }
  {
    Sandbox box;
    box.spawned_nodes(true);
    write_text(box.state() / ".vyagent_data" / "chats" / "a.json", "{}");
    // One unrelated file is enough to make the data folder count as used. The old data is then
    // left where it is, so nothing gets mixed or overwritten.
    write_text(box.node_home() / "existing", "x");
    (void)ensure_local_node(box.deps(), "/ws");
    EXPECT_EQ(box.log.front(), kInstalling);
    EXPECT_FALSE(fs::exists(box.node_home() / "chats"));
  }
  {
    // The legacy folder is the data folder itself.
    Sandbox box;
    box.spawned_nodes(true);
    box.env.set("APPDATA", (box.root() / "x").string());
    // The detour through ".." makes this path end at the folder set as APPDATA while its text
    // differs.
    box.env.set("VYAGENT_STATE_DIR", (box.root() / "x" / "vyagent" / "..").string());
    fs::create_directories(box.root() / "x" / ".vyagent_data");
    (void)ensure_local_node(box.deps(), "/ws");
    EXPECT_EQ(box.log.front(), kInstalling);
  }
}

TEST(FinishNodeReady, AdminKeyRetriesThenEnvironmentThenEmpty) {
  Sandbox box;
  fs::path data = box.root() / "data";
  // The state says 8787 while the calls below pass 8790, which shows that the address comes from
  // the argument.
  NodeServiceState state{data / "runtime" / "service.json", data, data / "node.log", 8787};
  write_text(data / "runtime" / "tenant.key", "from-file\n");

  auto c = finish_node_ready(box.deps(), state, 8790, std::nullopt);
  EXPECT_EQ(c.admin_key, "");
  EXPECT_EQ(c.tenant_key, "from-file");
  EXPECT_EQ(c.http, "http://127.0.0.1:8790");
  // Ten failed reads with a pause of 100 ms after each. The tenant key is read once, without
  // pauses, and its line end is trimmed.
  EXPECT_EQ(box.clock.sleeps, std::vector<std::chrono::milliseconds>(10, 100ms));

  box.env.set("ADMIN_API_KEY", "env-key");
  // The environment is asked only after the file reads have failed, so this call pauses ten times
  // as well.
  EXPECT_EQ(finish_node_ready(box.deps(), state, 8790, "carried").admin_key, "env-key");

  write_node_files(data, "file-key", "tenant");
  // Clears the pauses of the two earlier calls, so that the last line can show that a key found at
  // the first read costs none.
  box.clock.sleeps.clear();
  auto ready = finish_node_ready(box.deps(), state, 8790, "carried");
  EXPECT_EQ(ready.admin_key, "file-key");
  // The tenant key in the node's own files wins over runtime/tenant.key, which still holds
  // "from-file".
  EXPECT_EQ(ready.tenant_key, "tenant");
  EXPECT_EQ(ready.error, "carried");
  EXPECT_TRUE(box.clock.sleeps.empty());
}

}  // namespace
}  // namespace vy::node
