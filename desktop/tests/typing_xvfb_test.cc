// Fast typing in the real program loses no key and hands none to another field: on a virtual display, with the
// stand-in local node, real key presses (XTEST) put a 200-character text into a field at one key every
// 10 ms, a real click lands on the next field the moment the last key has gone out, and a second text
// follows there at once, at the same pace. Each field must hold its own text whole, however far the page has
// fallen behind when the click comes: the sign-in page's Hub address and e-mail, the model provider form's
// name and key, and a chat opened a moment before: its composer, then the commit box of the git panel beside
// it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/typing_world.h"

namespace vy {
namespace {

using shell::Json;

const char* kOrderProbe = R"JS(
const A = ('http://127.0.0.1:41667/hub?user=Alice&k=' + 'The-Quick_Brown.Fox:42/jumps@over~the+lazy*dog;').repeat(5).slice(0, 200);
// B starts with a shifted key: the Shift the page leaves unhandled comes back from the engine, and the
// key after it must still reach the page.
const B = 'Second_Field-alice@vyagent.test/' + 'xyz0123456789';
const out = { a: A, b: B };

// Clicks `first`, types A, clicks `second` at once and types B; answers what each field holds once both
// texts are in or the page has stopped changing.
async function typeThenClick(first, second) {
  setValue(first, '');
  setValue(second, '');
  await settle();
  const points = [centre(first), centre(second)];
  // The click on the second field comes the moment the last key of the first has gone out, while the page
  // is still working off the keys before it; the typing starts right after each click.
  await s.invoke('xtest', { steps: [{ click: points[0] }, { type: A, intervalMs: 10 }, { click: points[1] }, { type: B, intervalMs: 10 }] });
  let last = '';
  for (let still = 0; still < 60; ) {
    const now = valueOf(first) + '\u0000' + valueOf(second);
    if (valueOf(first).length + valueOf(second).length >= A.length + B.length) break;
    still = now === last ? still + 1 : 0;
    last = now;
    await sleep(50);
  }
  await settle();
  return [valueOf(first), valueOf(second)];
}

try {
  const signIn = await scenes.signIn();
  out.signIn = await typeThenClick(signIn[0], signIn[1]);
  await leave();
  const provider = await scenes.provider();
  out.provider = await typeThenClick(provider[0], provider[2]);
  await leave();
  const chat = await scenes.chatAndCommit();
  out.chatAndCommit = await typeThenClick(chat[0], chat[1]);
  await leave();
} catch (e) {
  out.error = String(e && e.message ? e.message : e);
}
await s.invoke('report', out);
)JS";

TEST(TypingXvfb, KeysTypedFastLandWholeInTheirOwnFieldsWhenAClickFollowsAtOnce) {
  if (!node::testing::find_node_program()) GTEST_SKIP() << "no node program on PATH";
  auto run = test_support::run_typing_probe("vy-typing-xvfb", kOrderProbe, test_support::kSceneHangCap);
  ASSERT_FALSE(run.timed_out) << "the probe never reported";
  const Json& report = run.report;
  ASSERT_FALSE(report.contains("error")) << report.dump();
  const std::string a = report["a"], b = report["b"];
  ASSERT_EQ(a.size(), 200u);
  for (const char* scene : {"signIn", "provider", "chatAndCommit"}) {
    SCOPED_TRACE(scene);
    ASSERT_TRUE(report[scene].is_array()) << report.dump();
    EXPECT_EQ(report[scene][0], a);
    EXPECT_EQ(report[scene][1], b);
  }
}

}  // namespace
}  // namespace vy
