// The fuzz harness fed a few thousand deterministic random inputs, so that every test run covers it even
// where the libFuzzer build is not available.
#include <gtest/gtest.h>

#include <random>

#include "commands/fuzz/handle_invoke_harness.h"

namespace vy::commands {
namespace {

TEST(HandleInvokeFuzz, RandomCallsAlwaysGetAWellFormedAnswer) {
  // One harness serves all inputs: its sandbox is built once and its tally adds up over the whole
  // run.
  fuzz::Harness harness;
  // The standard fixes this generator's sequence for a given seed, so a failing input number can
  // be reproduced. Plain remainders are used because the results of the standard distributions
  // differ between libraries.
  std::mt19937_64 random(20240611);
  std::vector<std::uint8_t> input;
  for (int i = 0; i < 4000; ++i) {
    // Lengths run from 0 to 159. An empty input is valid too: the harness reads zeros, which
    // selects the first command with no arguments.
    input.resize(random() % 160);
    for (auto& b : input) b = static_cast<std::uint8_t>(random());
    auto problem = harness.run(input.data(), input.size());
    ASSERT_FALSE(problem.has_value()) << "input " << i << ": " << *problem;
  }
  // The inputs reach every outcome, not just the not-found path.
  EXPECT_GT(harness.tally.unknown, 400);
  // At least a tenth of the 4000 calls must end this way; if fewer do, the random inputs no longer
  // reach the bodies well enough.
  EXPECT_GT(harness.tally.values, 400);
  EXPECT_GT(harness.tally.argument_errors, 400);
  EXPECT_GT(harness.tally.other_errors, 20);
  std::printf("unknown %d, values %d, argument errors %d, other errors %d\n", harness.tally.unknown,
              harness.tally.values, harness.tally.argument_errors, harness.tally.other_errors);
}

TEST(HandleInvokeFuzz, JsonTextArgumentsForEveryName) {
  fuzz::Harness harness;
  const std::vector<std::string> texts = {"{}",
                                          "[]",
                                          "null",
                                          "{\"enabled\":true}",
                                          "{\"paths\":[\"docs\",\"/../../\",\"root-link\",\"\"]}",
                                          "{\"path\":\"/etc/passwd\"}",
                                          "{\"name\":\"x\",\"base64\":\"QQ==\"}",
                                          "{\"title\":\"\",\"body\":\"\"}",
                                          "{\"target\":{\"kind\":\"session\"}}",
                                          "{\"layout\":\"panel\",\"extra\":[1,2]}",
                                          "{\"enabled\":\"yes\"}"};
  for (std::size_t id = 0; id < kCommands.size(); ++id) {
    for (const auto& text : texts) {
      // 16 takes the rest of the input as JSON text, 17 does so without managed states, and 24
      // also gives the dialog an answer. The window follows from the same byte: 24 >> 1 is 12, and
      // 12 % 3 is 0, so "main".
      for (std::uint8_t flags : {16, 17, 16 | 8}) {
        // The 0 keeps the chosen name unaltered, and the third byte is its index in the table.
        std::vector<std::uint8_t> input = {flags, 0, static_cast<std::uint8_t>(id)};
        input.insert(input.end(), text.begin(), text.end());
        auto problem = harness.run(input.data(), input.size());
        ASSERT_FALSE(problem.has_value()) << kCommands[id].name << " " << text << ": " << *problem;
      }
    }
  }
}

}  // namespace
}  // namespace vy::commands
