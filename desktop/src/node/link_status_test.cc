/*
 * Checks which answers and connections yield a node id. The first two tests put scripted nodes on
 * a FakeNet and call the overload that takes a port; the last calls the one for a NodeConnection,
 * with values that must be turned down before a request is made.
 */
#include "node/link_status.h"

#include <gtest/gtest.h>

#include "node/testing/fakes.h"

namespace vy::node {
namespace {

using testing::FakeNet;
using testing::FakeNode;

TEST(LinkedNodeId, OnlyALinkedNodeWithAnIdHasOne) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> want;
  };
  // The cases after the first each break one condition: the flag, the id, their types, the
  // enclosing `data` or the JSON itself.
  const Case cases[] = {
      {"linked", R"({"data":{"linked":true,"nodeId":"n_alice_desk","online":true}})", "n_alice_desk"},
      {"not linked, an old id kept", R"({"data":{"linked":false,"nodeId":"n_old"}})", std::nullopt},
      {"linked without an id", R"({"data":{"linked":true,"nodeId":""}})", std::nullopt},
      {"an id that is not a text", R"({"data":{"linked":true,"nodeId":7}})", std::nullopt},
      {"linked as a text", R"({"data":{"linked":"true","nodeId":"n1"}})", std::nullopt},
      {"no data", R"({"linked":true,"nodeId":"n1"})", std::nullopt},
      {"not JSON", "<html>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNet net;
    net.nodes[8787] = FakeNode{.admin_key = "adm", .fleet_body = c.body};
    EXPECT_EQ(linked_node_id(net, 8787, "adm"), c.want);
  }
}

TEST(LinkedNodeId, AsksWithTheAdminKeyAndHasNoneWhenRefusedOrUnanswered) {
  FakeNet net;
  net.nodes[8787] = FakeNode{.admin_key = "adm", .fleet_body = R"({"data":{"linked":true,"nodeId":"n1"}})"};
  EXPECT_EQ(linked_node_id(net, 8787, "adm"), "n1");
  // Counted before the calls below add requests of their own.
  ASSERT_EQ(net.requests.size(), 1u);
  EXPECT_EQ(net.requests[0].path, "/api/v1/fleet/status");
  EXPECT_EQ(net.requests[0].bearer, "adm");
  // First a node that expects another key, then a port without a node.
  EXPECT_EQ(linked_node_id(net, 8787, "other"), std::nullopt);
  EXPECT_EQ(linked_node_id(net, 8788, "adm"), std::nullopt);
  // Without a key nothing is asked.
  net.requests.clear();
  EXPECT_EQ(linked_node_id(net, 8787, ""), std::nullopt);
  EXPECT_TRUE(net.requests.empty());
}

TEST(LinkedNodeId, ANodeThatIsNotReadyOrNamesNoLoopbackPortIsNotAsked) {
  // In order: no digits, port 0, a port above 65535, a trailing letter, a host name instead of the
  // address, and an empty text.
  for (const char* http : {"http://127.0.0.1:", "http://127.0.0.1:0", "http://127.0.0.1:70000", "http://127.0.0.1:80x",
                           "http://localhost:8787", ""}) {
    SCOPED_TRACE(http);
    NodeConnection c;
    c.http = http;
    c.admin_key = "adm";
    EXPECT_EQ(linked_node_id(c), std::nullopt);
  }
  // Address and key are valid here, leaving `ready` as the field that rules the request out.
  NodeConnection down;
  down.http = "http://127.0.0.1:8787";
  down.admin_key = "adm";
  down.ready = false;
  EXPECT_EQ(linked_node_id(down), std::nullopt);
}

}  // namespace
}  // namespace vy::node
