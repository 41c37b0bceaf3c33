/*
 * Tests the health probe, the port search, the version check and the wait against a fake network,
 * which answers from a map of nodes by port and records the requests and connection attempts made.
 * Each Sandbox brings its own folder, network and log, and box.deps() hands them to the code under
 * test. Where time matters, a clock is put in whose sleep returns at once and only counts, so a
 * 30-second wait costs no real time. Many checks look at what was sent or logged as well as at the
 * result.
 */
#include "node/probes.h"

#include <gtest/gtest.h>

#include "node/testing/fakes.h"
#include "node/text.h"

namespace vy::node {
namespace {

using testing::FakeNode;
using testing::Sandbox;
using testing::write_text;
namespace fs = std::filesystem;

TEST(ProbeHealth, TriesEachCandidateOnceInOrder) {
  Sandbox box;
  fs::path data = box.root() / "data";
  write_text(data / "server-port", "8790\n");
  // The three sources name three different ports: the service 8789, the file 8790 and the default
  // 8787. No node is set up, so each candidate fails and the search runs through them all.
  NodeServiceState s{{}, data, {}, 8789};
  EXPECT_FALSE(probe_node_health(box.deps(), data, &s));
  EXPECT_EQ(box.net.health_probes(), (std::vector<uint16_t>{8789, 8790, 8787}));

  box.net.requests.clear();
  // Now all three sources say 8787, which must be probed once, not three times.
  write_text(data / "server-port", "8787");
  s.port = 8787;
  EXPECT_FALSE(probe_node_health(box.deps(), data, &s));
  EXPECT_EQ(box.net.health_probes(), (std::vector<uint16_t>{8787}));
}

TEST(ProbeHealth, WhatCountsAsHealthy) {
  struct Case {
    const char* name;
    FakeNode node;
    std::optional<std::string> admin_file;  // admin.json's key
    std::optional<std::string> started_with;
    bool healthy;
  };
  // The key is the one the fake node accepts; without one it refuses every key. The version plays
  // no part in health and is the same in each row.
  auto node = [](int status, std::string body, std::optional<std::string> key) {
    return FakeNode{status, std::move(body), std::move(key), "0.3.25"};
  };
  // The first four rows turn on the /healthz answer alone, since no key is known. The later ones
  // answer it well and turn on the key. In the last row the node accepts only "k", so a probe that
  // used "start" instead of the file's key would fail.
  const Case cases[] = {
      {"ok without admin.json: no key check", node(200, R"({"status":"ok"})", std::nullopt), std::nullopt, std::nullopt,
       true},
      {"OK in capitals", node(200, R"({"status":"OK"})", std::nullopt), std::nullopt, std::nullopt, false},
      {"not JSON", node(200, "ok", std::nullopt), std::nullopt, std::nullopt, false},
      {"status 503", node(503, R"({"status":"ok"})", std::nullopt), std::nullopt, std::nullopt, false},
      {"admin key accepted", node(200, R"({"status":"ok"})", "k"), "k", std::nullopt, true},
      {"admin key refused", node(200, R"({"status":"ok"})", "other"), "k", std::nullopt, false},
      {"child's start key accepted", node(200, R"({"status":"ok"})", "start"), std::nullopt, "start", true},
      {"foreign server refuses the start key", node(200, R"({"status":"ok"})", std::nullopt), std::nullopt, "start",
       false},
      {"admin.json wins over the start key", node(200, R"({"status":"ok"})", "k"), "k", "start", true},
  };
  for (const auto& c : cases) {
    Sandbox box;
    fs::path data = box.root() / "data";
    fs::create_directories(data);
    if (c.admin_file) write_text(data / "admin.json", R"({"apiKey":")" + *c.admin_file + "\"}");
    box.net.nodes[8787] = c.node;
    auto port = probe_node_health(box.deps(), data, nullptr, c.started_with);
    EXPECT_EQ(port.has_value(), c.healthy) << c.name;
    // Without a key from either source there is nothing to check, so the fleet status must not be
    // requested.
    bool asked_fleet = false;
    for (auto& r : box.net.requests) asked_fleet |= r.path == "/api/v1/fleet/status";
    if (!c.admin_file && !c.started_with) {
      EXPECT_FALSE(asked_fleet) << c.name;
    }
  }
}

TEST(FindPort, FreeOrOursFromTheStart) {
  Sandbox box;
  fs::path data = box.root() / "data";
  box.net.nodes[8787] = FakeNode{};  // foreign: refuses every key
  box.net.nodes[8788] = FakeNode{};
  // With no admin.json neither taken port can be recognised as ours, so the first port that
  // refuses a connection is returned.
  EXPECT_EQ(find_node_port(box.deps(), data, 8787), 8789);
  write_text(data / "admin.json", R"({"apiKey":"k"})");
  box.net.nodes[8788].admin_key = "k";  // our own node holds 8788
  // 8787 is still passed over because it refuses "k"; 8788 is returned although it is in use,
  // because its server accepts the key.
  EXPECT_EQ(find_node_port(box.deps(), data, 8787), 8788);
  EXPECT_TRUE(box.log.empty());
}

// A server of another user of the machine (or one whose holder the system cannot tell) is sent nothing,
// whatever it would answer: not even the health probe, which alone would have made it the node when no key
// is known yet. Its port is passed over, and said in the log once however often it is probed.
TEST(OtherUsersPort, IsSentNothingPassedOverAndLoggedOnce) {
  const std::string kept_out = " — the node's keys are not sent there and the port is not used";
  const std::pair<testing::Holder, std::string> cases[] = {
      {testing::Holder::other_user, "port 8787 is held by another user of this computer" + kept_out},
      {testing::Holder::unknown,
       "could not tell who holds port 8787 (cannot read the system's socket table: No such file or directory)" +
           kept_out},
  };
  for (const auto& [holder, line] : cases) {
    SCOPED_TRACE(line);
    Sandbox box;
    fs::path data = box.root() / "data";
    // Healthy, and yes to the key an earlier run's node wrote.
    box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", "k", "0.3.1"};
    box.net.holders[8787] = holder;
    EXPECT_FALSE(probe_node_health(box.deps(), data, nullptr));
    // With a key known, the version check and the port search get as far as asking the port.
    // Without one, both would give up on it before making a request, and the test would show
    // nothing about them.
    write_text(data / "admin.json", R"({"apiKey":"k"})");
    EXPECT_FALSE(probe_node_health(box.deps(), data, nullptr, "start"));
    EXPECT_FALSE(check_engine_version(box.deps(), data, 8787, box.sidecar.entry));
    // 8787 is taken and withholds its answer, so the next port, which nobody holds, is chosen.
    EXPECT_EQ(find_node_port(box.deps(), data, 8787), 8788);
    EXPECT_TRUE(box.net.requests.empty());
    // Two health probes, one version check and one fleet status request were held back, yet the
    // log below has a single line.
    EXPECT_EQ(box.net.withheld.size(), 4u);
    EXPECT_EQ(box.log, (std::vector<std::string>{line}));
  }
}

TEST(FindPort, AllTaken) {
  Sandbox box;
  for (uint32_t p = 8787; p <= 8807; ++p) box.net.nodes[static_cast<uint16_t>(p)] = FakeNode{};
  // The counter is wider than a port: a uint16_t would wrap from 65535 to 0 and the loop would
  // never end.
  for (uint32_t p = 65530; p <= 65535; ++p) box.net.nodes[static_cast<uint16_t>(p)] = FakeNode{};
  // The root has no admin.json, so none of the 21 ports from 8787 to 8807 can count as our own.
  EXPECT_FALSE(find_node_port(box.deps(), box.root(), 8787));
  EXPECT_EQ(box.log, (std::vector<std::string>{"no free port in 8787..=8807"}));
  EXPECT_EQ(box.net.connects_tried.size(), 21u);
  box.net.connects_tried.clear();
  EXPECT_FALSE(find_node_port(box.deps(), box.root(), 65530));
  // Six ports are left up to 65535. The search stops there instead of wrapping round to port 0.
  EXPECT_EQ(box.net.connects_tried, (std::vector<uint16_t>{65530, 65531, 65532, 65533, 65534, 65535}));
  EXPECT_EQ(box.log.size(), 1u);  // nothing more logged at the top of the range
}

TEST(EngineVersion, ComparesNumbersNotText) {
  struct Case {
    std::string running, delivered;
    bool older;
  };
  // As text "0.3.9" sorts after "0.3.10", but as numbers it is older. " v0.3.24 " shows that outer
  // blanks and a leading v do not hinder the comparison, and "garbage" that a version which cannot
  // be parsed gives no gap.
  const Case cases[] = {{"0.3.9", "0.3.10", true},     {"0.4.0-beta.1", "0.3.25", false}, {"0.3.25", "0.3.25", false},
                        {" v0.3.24 ", "0.3.25", true}, {"1.2", "0.3.25", false},          {"0.3.24", "garbage", false}};
  for (const auto& c : cases) {
    Sandbox box;
    fs::path data = box.root() / "data";
    write_text(data / "admin.json", R"({"apiKey":"k"})");
    // This is the folder two levels above the script's own, the first place where the delivered
    // version is looked for.
    write_text(box.sidecar.node.parent_path() / "package.json", R"({"version":")" + c.delivered + "\"}");
    box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", "k", c.running};
    auto gap = check_engine_version(box.deps(), data, 8787, box.sidecar.entry);
    EXPECT_EQ(gap.has_value(), c.older) << c.running << " vs " << c.delivered;
    if (gap) {
      // The gap holds the trimmed text as the node sent it, not a normalised number: " v0.3.24 "
      // is reported as "v0.3.24".
      EXPECT_EQ(gap->running, std::string(trim(c.running)));
      EXPECT_EQ(gap->delivered, c.delivered);
    }
  }
}

TEST(EngineVersion, PackageJsonBesideDistWhenTheRootHasNone) {
  Sandbox box;
  fs::path data = box.root() / "data";
  write_text(data / "admin.json", R"({"apiKey":"k"})");
  box.net.nodes[8787] = FakeNode{200, R"({"status":"ok"})", "k", "0.3.1"};
  // The root's file is looked at first and would hide the one written below. fs::remove does not
  // mind if it is already absent.
  fs::remove(box.sidecar.node.parent_path() / "package.json");
  EXPECT_FALSE(check_engine_version(box.deps(), data, 8787, box.sidecar.entry));
  // One level above the script's folder, the second place searched. 0.3.2 is newer than the
  // running 0.3.1, so there is a gap again.
  write_text(box.sidecar.entry.parent_path().parent_path() / "package.json", R"({"version":"0.3.2"})");
  EXPECT_TRUE(check_engine_version(box.deps(), data, 8787, box.sidecar.entry));
  // Without an admin key nothing is asked.
  fs::remove(data / "admin.json");
  // Drops the requests of the checks above, so that the empty list below speaks for the last call
  // alone.
  box.net.requests.clear();
  EXPECT_FALSE(check_engine_version(box.deps(), data, 8787, box.sidecar.entry));
  EXPECT_TRUE(box.net.requests.empty());
}

// A node that starts listening `after` the supervisor began to wait for it.
class NodeListeningAfter final : public Clock {
 public:
  // Keeps a reference to the network, which must outlive the clock.
  NodeListeningAfter(testing::FakeNet& net, std::chrono::milliseconds after) : net_(net), after_(after) {}
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::time_point(waited); }
  // Moves time forward without waiting. The node appears at the end of the pause in which its
  // moment falls, so the next probe is the first that can see it.
  void sleep(std::chrono::milliseconds d) override {
    waited += d;
    if (waited >= after_) net_.nodes[8787] = FakeNode{};
  }
  std::chrono::milliseconds waited{0};

 private:
  testing::FakeNet& net_;
  std::chrono::milliseconds after_;
};

TEST(WaitUntilHealthy, SeesANodeSoonAfterItListensAndKeepsTheWholeWait) {
  using namespace std::chrono_literals;
  Sandbox box;
  fs::path data = box.root() / "data";
  // The product's waits: 30 probes a second apart.
  for (std::chrono::milliseconds listens : {0ms, 3ms, 40ms, 150ms, 700ms, 2500ms, 12000ms, 29000ms}) {
    SCOPED_TRACE(listens.count());
    // The sandbox is shared by all the delays; the node of the previous one would otherwise be
    // found by the first probe.
    box.net.nodes.clear();
    NodeListeningAfter clock(box.net, listens);
    Deps deps = box.deps();
    deps.clock = &clock;
    // The clock adds a node only while sleeping, so one that listens from the start has to be
    // there before the first probe.
    if (listens == 0ms) box.net.nodes[8787] = FakeNode{};
    ASSERT_EQ(wait_until_healthy(deps, data, nullptr, 30), 8787);
    // Seen within a 32nd of the time it took (or the first few milliseconds), never later than the
    // one-second pace.
    EXPECT_LE(clock.waited, std::max(listens + listens / 32, listens + deps.timing.first_probe_pause));
    EXPECT_LE(clock.waited - listens, 1000ms);
  }

  // Never there: the whole 30 s are waited, then no more.
  box.net.nodes.clear();
  // An hour is far beyond the wait, so this clock never adds a node.
  NodeListeningAfter never(box.net, std::chrono::hours(1));
  Deps deps = box.deps();
  deps.clock = &never;
  box.net.requests.clear();
  EXPECT_FALSE(wait_until_healthy(deps, data, nullptr, 30));
  // Exact, not approximate, because the last pause is cut to what is left of the wait.
  EXPECT_EQ(never.waited, 30s);
  EXPECT_GT(box.net.health_probes().size(), 30u);  // more often than once a second early on
  // With no probes allowed the wait returns before it looks even once.
  EXPECT_FALSE(wait_until_healthy(deps, data, nullptr, 0));
}

// A quit during the wait for a node: no probe after the stop request, whatever is left of the wait.
TEST(WaitUntilHealthy, AQuitEndsTheWaitWithoutAnotherProbe) {
  using namespace std::chrono_literals;
  Sandbox box;
  fs::path data = box.root() / "data";
  std::stop_source quit;
  // The quit comes during the third pause.
  class QuitOnThirdSleep final : public Clock {
   public:
    explicit QuitOnThirdSleep(std::stop_source& q) : q_(q) {}
    // A fixed time is enough, because the wait adds up its own pauses and does not read the clock.
    std::chrono::steady_clock::time_point now() override { return {}; }
    void sleep(std::chrono::milliseconds) override {
      // The request comes inside the pause, so the loop must notice it on waking, before it probes
      // again.
      if (++sleeps == 3) q_.request_stop();
    }
    int sleeps = 0;

   private:
    std::stop_source& q_;
  } clock(quit);
  Deps deps = box.deps();
  deps.clock = &clock;
  deps.stop = quit.get_token();
  EXPECT_FALSE(wait_until_healthy(deps, data, nullptr, 30));
  // Probe and pause alternate three times, then the check at the top of the loop ends the wait.
  EXPECT_EQ(clock.sleeps, 3);
  // With no service and no server-port file the default port is the only candidate, so each round
  // makes one health request.
  EXPECT_EQ(box.net.health_probes().size(), 3u) << "one probe before each pause, none after the quit";

  box.net.requests.clear();
  // The stop token stays set for good, so even a node that would pass the first probe is not
  // asked.
  box.net.nodes[8787] = FakeNode{};
  EXPECT_FALSE(wait_until_healthy(deps, data, nullptr, 30)) << "a healthy node is no longer looked for";
  // The probe checks the token itself before each candidate, so it also sends nothing when called
  // outside the wait.
  EXPECT_FALSE(probe_node_health(deps, data, nullptr));
  EXPECT_TRUE(box.net.requests.empty());
}

}  // namespace
}  // namespace vy::node
