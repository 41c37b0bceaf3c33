/*
 * Tests the loopback HTTP client from its text functions up to real connections. The request
 * builder and the parsers are checked on fixed strings, without a socket. The HttpGetLoopback
 * tests then talk to a RawServer that sends scripted pieces with delays, and several measure the
 * elapsed time to prove which condition ended the reading. The last test needs a server run by
 * another user and is skipped where none can be started.
 */
#include "node/loopback.h"

#include <gtest/gtest.h>

#include <thread>

#include "node/probes.h"
#include "node/testing/fakes.h"
#include "node/testing/raw_server.h"
#include "os/posix/other_user_server_for_tests.h"
#include "os/tcp.h"

namespace vy::node {
namespace {

using namespace std::chrono_literals;
using testing::RawServer;

TEST(LoopbackRequest, HasTheFixedHeadAndTheBearerOnlyWhenGiven) {
  EXPECT_EQ(loopback_request(8787, "/healthz", std::nullopt),
            "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1:8787\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(loopback_request(8790, "/api/v1/fleet/status", "k1"),
            "GET /api/v1/fleet/status HTTP/1.1\r\nHost: 127.0.0.1:8790\r\nConnection: close\r\n"
            "Authorization: Bearer k1\r\n\r\n");
}

TEST(LoopbackResponse, Completeness) {
  struct Case {
    const char* name;
    std::string received;
    bool complete;
  };
  // The JSON text is exactly 15 bytes long, so the same header is complete with the whole text and
  // incomplete with part of it. In the last case the length of 0 alone would end the answer at
  // once, but the chunked check comes first and finds no zero chunk yet.
  const Case cases[] = {
      {"no blank line yet", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", false},
      {"length reached", "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"status\":\"ok\"}", true},
      {"length not reached", "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n{\"status\"", false},
      {"length with plus and blanks", "HTTP/1.1 200 OK\r\ncontent-length:  +3 \r\n\r\nabc", true},
      {"length of letters counts as 0", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", true},
      {"lone sign counts as 0", "HTTP/1.1 200 OK\r\nContent-Length: +\r\n\r\n", true},
      {"overflow counts as 0", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true},
      {"no length: read to the end", "HTTP/1.1 200 OK\r\n\r\nabc", false},
      {"chunked, terminated", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true},
      {"chunked, not terminated", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false},
      {"chunked, empty body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true},
      {"chunked beats length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_response_complete(c.received), c.complete) << c.name;
}

TEST(LoopbackResponse, ChunkedBodies) {
  struct Case {
    const char* name;
    std::string body;
    std::string decoded;
  };
  // Sizes are hexadecimal: "A" announces 10 bytes, and as only 3 follow, that chunk is dropped
  // while the earlier "hello" stays. "6;name=x" is cut at the semicolon, and the 6 bytes include
  // the blank before "world".
  const Case cases[] = {
      {"5 + 6 with an extension", "5\r\nhello\r\n6;name=x\r\n world\r\n0\r\n\r\n", "hello world"},
      {"short last chunk dropped", "5\r\nhello\r\nA\r\nabc", "hello"},
      {"upper-case hex and plus", "+A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
      {"bad size stops", "3\r\nabc\r\nzz\r\ndef\r\n", "abc"},
      {"negative size stops", "-1\r\nabc\r\n", ""},
      {"lone sign stops", "+\r\nabc\r\n", ""},
      {"no size line", "abc", ""},
      {"trailers ignored", "3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_chunked_body(c.body), c.decoded) << c.name;
}

TEST(LoopbackResponse, StatusLineAndBody) {
  auto ok = parse_loopback_response("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "hi");
  // Header name and value are written in unusual case because the parser lowers each line before
  // comparing.
  auto chunked =
      parse_loopback_response("HTTP/1.1 201 Created\r\nTRANSFER-ENCODING: Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 201);
  EXPECT_EQ(chunked->body, "hi");
  // Without a blank line the whole input counts as head, so the body is empty rather than the
  // answer invalid.
  auto head_only = parse_loopback_response("HTTP/1.1 204 No Content\r\n");
  ASSERT_TRUE(head_only);
  EXPECT_EQ(head_only->body, "");
  // The byte 0xFF cannot occur in UTF-8. The literal is split because "\xffb" would read the b as
  // a further hex digit of the escape.
  auto lossy = parse_loopback_response(
      "HTTP/1.1 200 OK\r\n\r\na\xff"
      "b");
  ASSERT_TRUE(lossy);
  EXPECT_EQ(lossy->body,
            "a\xEF\xBF\xBD"
            "b");
  // No text at all, a second word that is not a number, no second word, and a status too large for
  // 16 bits.
  for (std::string bad : {"", "HTTP/1.1 OK 200\r\n\r\n", "HTTP/1.1\r\n\r\n", "HTTP/1.1 70000 Big\r\n\r\n"})
    EXPECT_FALSE(parse_loopback_response(bad)) << bad;
}

TEST(HttpGetLoopback, StopsAtContentLengthWithoutWaitingForTheTimeOut) {
  RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n"}, {"{\"status\":\"ok\"}", 20ms}}, 3s);
  auto started = std::chrono::steady_clock::now();
  auto res = http_get_loopback(server.port(), "/healthz", "key");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"status\":\"ok\"}");
  // The default read time-out is 900 ms, so a client that waited for it instead of stopping at the
  // length would fail here.
  EXPECT_LT(took, 500ms);
}

TEST(HttpGetLoopback, StopsAtTheChunkedEnd) {
  // The zero chunk comes with the second piece; completeness is judged on the whole buffer after
  // each read, not on the latest piece.
  RawServer server(
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"}, {"6;x=1\r\n world\r\n0\r\n\r\n", 30ms}},
      3s);
  auto started = std::chrono::steady_clock::now();
  auto res = http_get_loopback(server.port(), "/", std::nullopt);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "hello world");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

TEST(HttpGetLoopback, ReadTimeOutAfterSomeDataParsesWhatCame) {
  RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"}}, 2s);
  // Connect, read and write, in this order: only the read time-out is shortened. The answer
  // promises 100 bytes and delivers 7.
  SocketTimeouts quick{800ms, 150ms, 800ms};
  auto res = http_get_loopback(server.port(), "/", std::nullopt, quick);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "partial");
}

TEST(HttpGetLoopback, EmptyAnswerAndClosedPortGiveNothing) {
  {
    RawServer server({}, 0ms);
    EXPECT_FALSE(http_get_loopback(server.port(), "/", std::nullopt));
  }
  // Kept outside the block so that the port can be tried again once its server is gone.
  uint16_t closed;
  {
    RawServer server({}, 0ms);
    closed = server.port();
    (void)http_get_loopback(closed, "/", std::nullopt);
  }
  EXPECT_FALSE(http_get_loopback(closed, "/", std::nullopt));
}

TEST(HttpGetLoopback, StopsReadingPastTheSizeLimit) {
  // A body without a length that never ends: reading stops once the buffer passes 64 KiB.
  std::vector<RawServer::Piece> pieces{{"HTTP/1.1 200 OK\r\n\r\n"}};
  // 40 pieces of 4096 bytes make 163840, well past the limit of 65536.
  for (int i = 0; i < 40; ++i) pieces.push_back({std::string(4096, 'x')});
  RawServer server(std::move(pieces), 3s);
  auto started = std::chrono::steady_clock::now();
  auto res = http_get_loopback(server.port(), "/", std::nullopt);
  ASSERT_TRUE(res);
  EXPECT_GT(res->body.size(), 60000u);
  // The limit is checked after a read has been appended, so the buffer may pass it by up to one
  // read of 4096 bytes. The 19 bytes of the head count towards the limit but not towards the body.
  EXPECT_LE(res->body.size(), 65536u + 4096u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 800ms);
  EXPECT_EQ(server.request().substr(0, 14), "GET / HTTP/1.1");
}

TEST(HttpGetLoopback, SlowDripIsReadToTheEnd) {
  std::vector<RawServer::Piece> pieces{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}};
  // The read time-out starts anew for each wait, so it bounds the gap between pieces and not the
  // whole answer.
  for (char c : std::string("abcde")) pieces.push_back({std::string(1, c), 30ms});
  RawServer server(std::move(pieces), 3s);
  auto res = http_get_loopback(server.port(), "/", std::nullopt);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "abcde");
}

// A quit while a node is starting must not wait for a request to time out: a stop request ends the wait
// for the answer (and a connect) within a few milliseconds. The time-outs here are a minute long, so only
// the stop can end the call this soon.
TEST(HttpGetLoopback, AStopRequestEndsTheWaitAtOnce) {
  RawServer silent({}, 60s);
  SocketTimeouts patient{60s, 60s, 60s};
  std::stop_source quit;
  std::thread quitter([&] {
    // The delay gives the client time to send its request, so that the stop meets it while waiting
    // for the answer.
    std::this_thread::sleep_for(200ms);
    quit.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto res = http_get_loopback(silent.port(), "/healthz", std::nullopt, patient, quit.get_token());
  auto took = std::chrono::steady_clock::now() - started;
  // Joined before the checks: the thread uses `quit` by reference, and destroying a thread that is
  // still joinable ends the program.
  quitter.join();
  EXPECT_FALSE(res);
  // Generous for a slow machine, yet far below the 60 s time-outs.
  EXPECT_LT(took, 20s);
  EXPECT_EQ(silent.request().substr(0, 20), "GET /healthz HTTP/1.");  // it had asked, and was waiting

  // Once stopped, nothing is even connected.
  EXPECT_FALSE(os::connect_loopback(silent.port(), 60s, quit.get_token()));
  EXPECT_FALSE(stoppable_loopback(quit.get_token())->connects(silent.port(), 60s));
}

// Another account on the machine listens on the node's port before the program starts and answers as a
// node would (healthy, and yes to any key). Over real sockets, nothing the program sends reaches it: not the
// health probe, not the admin key; the port is passed over for the next one and said once in the log.
TEST(OtherUsersServer, IsNeverSentTheKeyAndItsPortIsPassedOver) {
  auto squatter = os::test_support::OtherUserServer::start();
  if (!squatter) GTEST_SKIP() << "only root can start a server as another user";
  const std::uint16_t port = squatter->port();

  // This direct call returns the reason without logging it, so it adds nothing to the log compared
  // at the end.
  auto reply = http_get_own_loopback(port, "/api/v1/fleet/status", "the-admin-key");
  EXPECT_FALSE(reply.response);
  ASSERT_TRUE(reply.withheld);
  EXPECT_TRUE(reply.withheld->other_user);

  testing::Sandbox box;
  Deps deps = box.deps();
  // Real sockets replace the sandbox's network, so the probes below meet the other user's server
  // itself.
  deps.net = &system_loopback();
  deps.default_port = port;
  std::filesystem::path data = box.root() / "data";
  // Gives the probes stored keys and this port, so there is something they could have sent.
  testing::write_node_files(data, "the-admin-key", "the-tenant-key", port);
  EXPECT_FALSE(probe_node_health(deps, data, nullptr, "the-start-key"));
  EXPECT_FALSE(probe_node_health(deps, data, nullptr));
  EXPECT_FALSE(check_engine_version(deps, data, port, box.sidecar.entry));
  auto found = find_node_port(deps, data, port);
  EXPECT_NE(found, port);

  // Checked after the probes and the port search, so it covers what any of them might have sent.
  // They meet the port several times, yet the log below must hold a single line.
  EXPECT_EQ(squatter->received(), "") << "the other user's server heard from us";
  EXPECT_EQ(box.log, (std::vector<std::string>{"port " + std::to_string(port) +
                                               " is held by another user of this computer — the node's keys are "
                                               "not sent there and the port is not used"}));
}

}  // namespace
}  // namespace vy::node
