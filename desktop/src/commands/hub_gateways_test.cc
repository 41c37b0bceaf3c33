/*
 * Drives the gateway record directly against a temporary folder, then once through the command
 * table. The direct tests set `in_force` by hand, standing in for pages that were loaded with a
 * given policy, and check memory, file and answer separately. Exact texts are compared, so a
 * change of key order, wording or quoting fails here.
 */
#include "commands/hub_gateways.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/temp_dir_for_tests.h"
#include "commands/command_fixture_for_tests.h"

namespace vy::commands {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using Strings = std::vector<std::string>;

// A file that cannot be opened reads as empty text, which then fails the comparison instead of
// throwing.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HubGateways, AGatewayIsRecordedForItsHubAndTheAnswerSaysWhetherThePageMustLoadAgain) {
  app::test_support::TempDir dir;
  fs::path file = dir.path() / "state" / "hub-gateways.json";
  app::HubGatewayState state;
  state.in_force["main"] = {"wss://hub.example.org"};

  // The Hub is written with capitals and a slash here and without them in the next call; both must
  // count as the same Hub, or the second call would clear the first gateway.
  EXPECT_EQ(admit_hub_gateway(state, "main", "https://Hub.Example.org/", "wss://gw2.example.net:9443/gateway?x", file).value(),
            true);
  // Answering false does not mean nothing was stored: the origin still joins the record, as the
  // list below shows.
  EXPECT_EQ(admit_hub_gateway(state, "main", "https://hub.example.org", "wss://hub.example.org/gateway", file).value(),
            false) << "the page's policy admits it already";
  EXPECT_EQ(state.hub, "https://hub.example.org");
  EXPECT_EQ(state.gateways, (Strings{"wss://gw2.example.net:9443", "wss://hub.example.org"}));
  EXPECT_EQ(read(file), R"({"hub":"https://hub.example.org","gateways":["wss://gw2.example.net:9443","wss://hub.example.org"]})");

  // Once a page was loaded with it, that window needs no other load; the other window still does.
  state.in_force["main"].push_back("wss://gw2.example.net:9443");
  EXPECT_EQ(admit_hub_gateway(state, "main", "https://hub.example.org", "wss://gw2.example.net:9443/g", file).value(), false);
  // The gateway is already recorded, but `in_force` has no entry for `bubble`, so the answer is
  // decided per window.
  EXPECT_EQ(admit_hub_gateway(state, "bubble", "https://hub.example.org", "wss://gw2.example.net:9443/g", file).value(), true);

  // A gateway on this machine may be plain (a Hub run for development).
  EXPECT_TRUE(admit_hub_gateway(state, "main", "https://hub.example.org", "ws://127.0.0.2:7001/gateway", file).ok());

  // Signing in to another Hub replaces the record; at most kMaxHubGateways are kept, the oldest going first.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(admit_hub_gateway(state, "main", "http://127.0.0.1:7000", "wss://gw" + std::to_string(i) + ".example.net", file));
  // The new Hub starts from an empty list. Ten gateways go in and eight fit: gw8 pushes out gw0
  // and gw9 pushes out gw1, leaving gw2 at the front and gw9 at the back.
  EXPECT_EQ(state.hub, "http://127.0.0.1:7000");
  // Asserted rather than expected, because `front` and `back` on an empty list are undefined.
  ASSERT_EQ(state.gateways.size(), kMaxHubGateways);
  EXPECT_EQ(state.gateways.front(), "wss://gw2.example.net");
  EXPECT_EQ(state.gateways.back(), "wss://gw9.example.net");

  // A fresh state filled from the file must match the one in memory, which shows that saved
  // origins pass the load checks unchanged.
  app::HubGatewayState reread;
  load_hub_gateways(reread, file);
  EXPECT_EQ(reread.hub, state.hub);
  EXPECT_EQ(reread.gateways, state.gateways);
}

// The cases share one state and one file, so a single refused call that left a trace would show in
// the checks after the loop.
TEST(HubGateways, WhatCannotBeAGatewayOrAHubIsRefusedAndNothingIsRecorded) {
  app::test_support::TempDir dir;
  fs::path file = dir.path() / "hub-gateways.json";
  app::HubGatewayState state;
  struct Case {
    const char* hub;
    const char* url;
    const char* error;
  } cases[] = {
      {"https://hub.example.org", "ws://gw.example.net/gateway", "网关地址不被接受：\"ws://gw.example.net/gateway\""},
      {"https://hub.example.org", "https://gw.example.net/", "网关地址不被接受：\"https://gw.example.net/\""},
      {"https://hub.example.org", "wss://gw.example.net; script-src *", "网关地址不被接受：\"wss://gw.example.net; script-src *\""},
      {"https://hub.example.org", "wss://user:pw@gw.example.net", "网关地址不被接受：\"wss://user:pw@gw.example.net\""},
      {"hub.example.org", "wss://gw.example.net", "Hub 地址不可用：\"hub.example.org\""},
      {"wss://hub.example.org", "wss://gw.example.net", "Hub 地址不可用：\"wss://hub.example.org\""},
  };
  for (const auto& c : cases) {
    auto r = admit_hub_gateway(state, "main", c.hub, c.url, file);
    // Stops here on an unexpected success, before the error text is read.
    ASSERT_FALSE(r.ok()) << c.url;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(state.gateways.empty());
  EXPECT_FALSE(fs::exists(file));
}

TEST(HubGateways, AFileThatIsBrokenOrEditedGivesOnlyWhatStillPasses) {
  app::test_support::TempDir dir;
  fs::path file = dir.path() / "hub-gateways.json";
  struct Case {
    std::string text;
    std::string hub;
    Strings gateways;
  } cases[] = {
      {"not json", "", {}},
      {R"({"hub":"ftp://x","gateways":["wss://a.example"]})", "", {}},
      {R"({"hub":"https://h.example","gateways":"wss://a.example"})", "", {}},
      {R"({"hub":"https://h.example","gateways":["wss://a.example",7,"ws://b.example","wss://a.example/x","ws://127.0.0.1:5"]})",
       "https://h.example", {"wss://a.example", "ws://127.0.0.1:5"}},
  };
  for (const auto& c : cases) {
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before the load reads it.
    std::ofstream(file, std::ios::trunc) << c.text;
    app::HubGatewayState state;
    load_hub_gateways(state, file);
    EXPECT_EQ(state.hub, c.hub) << c.text;
    EXPECT_EQ(state.gateways, c.gateways) << c.text;
  }
}

TEST(HubGateways, ThePagesCallItThroughTheCommandTable) {
  test_support::CommandRig rig;
  Json args{{"hub", "https://hub.example.org"}, {"url", "wss://gw.example.net/gateway"}};
  // True is the command's own answer, that the page must load again, not merely a sign of success.
  EXPECT_EQ(rig.value("main", "admit_hub_gateway", args), Json(true));
  EXPECT_EQ(rig.gateways->gateways, Strings{"wss://gw.example.net"});
  EXPECT_TRUE(fs::exists(rig.dir.path() / "state" / "hub-gateways.json"));
  // Leaving out `url` must fail with an error that names the missing key.
  EXPECT_EQ(rig.app.call("main", "admit_hub_gateway", {{"hub", "https://hub.example.org"}})->error(),
            "invalid args `url` for command `admit_hub_gateway`: command admit_hub_gateway missing required key url");
}

}  // namespace
}  // namespace vy::commands
