/*
 * Finds a command by name through a table, built at compile time, that groups ids by name length;
 * each id then serves as an index into kCommands.
 */
#include "commands/command_names.h"

#include <cstring>

namespace vy::commands {
namespace {

constexpr std::size_t kLongestName = 28;
// Five names have 16 characters, among them pick_folder_path; a sixth would index past the row and
// stop the compile.
constexpr std::size_t kMostPerLength = 5;

// For each name length, the commands of that length; filled at compile time from the table.
struct Buckets {
  std::array<std::array<std::uint8_t, kMostPerLength>, kLongestName + 1> ids{};
  std::array<std::uint8_t, kLongestName + 1> count{};
};

constexpr Buckets make_buckets() {
  Buckets b;
  for (const auto& c : kCommands) {
    auto len = c.name.size();
    b.ids[len][b.count[len]++] = static_cast<std::uint8_t>(c.id);
  }
  return b;
}

constexpr Buckets kBuckets = make_buckets();

static_assert(
    [] {
      for (const auto& c : kCommands)
        if (&spec(c.id) != &c) return false;
      return true;
    }(),
    "kCommands must list the commands in the order of the enum");

}  // namespace

std::optional<Command> find_command(std::string_view name) {
  // Keeps len within the bounds of count. An empty name passes this check and finds an empty
  // bucket.
  if (name.size() > kLongestName) return std::nullopt;
  const auto len = name.size();
  for (std::uint8_t i = 0; i < kBuckets.count[len]; ++i) {
    const auto& candidate = kCommands[kBuckets.ids[len][i]];
    if (std::memcmp(candidate.name.data(), name.data(), len) == 0) return candidate.id;
  }
  return std::nullopt;
}

}  // namespace vy::commands
