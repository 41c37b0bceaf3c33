/*
 * Compares whole JSON texts rather than parsed values, so that key order, spacing and nulls are
 * checked along with the contents.
 */
#include "commands/records.h"

#include <gtest/gtest.h>

namespace vy::commands {
namespace {

TEST(Records, AreCompactWithEveryKeyInOrder) {
  DebugInfo info{"0.3.25", "/data", "/home/u/VYAgent", "/opt/vy", {}, std::nullopt};
  EXPECT_EQ(to_compact_text(info),
            R"({"version":"0.3.25","dataDir":"/data","workspace":"/home/u/VYAgent","exePath":"/opt/vy",)"
            R"("legacyInstalls":[],"pendingUpdate":null})");
  info.legacy_installs = {"/old"};
  // The same record now with a marker: the key that was null holds a nested object in the same
  // position.
  info.pending_update = PendingUpdateMarker{"0.3.26", "/opt/vy", 1797185401000};
  EXPECT_EQ(to_compact_text(info),
            R"({"version":"0.3.25","dataDir":"/data","workspace":"/home/u/VYAgent","exePath":"/opt/vy",)"
            R"("legacyInstalls":["/old"],"pendingUpdate":{"version":"0.3.26","exe":"/opt/vy","at":1797185401000}})");

  // Empty keys are written as empty strings, not null or left out.
  EXPECT_EQ(to_compact_text(NodeServiceInfo{"http://127.0.0.1:8787", "", ""}),
            R"({"http":"http://127.0.0.1:8787","adminKey":"","tenantKey":""})");

  ScanResult scan;
  EXPECT_EQ(to_compact_text(scan), R"({"files":[],"dirs":[],"skipped":0})");
  // The size is 2^64 - 1, the largest unsigned 64-bit value; passing through a signed integer or a
  // double would change its digits.
  scan.files = {{"a/b.txt", "/x/a/b.txt", 18446744073709551615ull}};
  scan.dirs = {"a/empty"};
  scan.skipped = 2;
  EXPECT_EQ(to_compact_text(scan), R"({"files":[{"path":"a/b.txt","abs":"/x/a/b.txt","size":18446744073709551615}],)"
                                   R"("dirs":["a/empty"],"skipped":2})");

  EXPECT_EQ(to_compact_text(UpdateInfo{"0.3.26", "修复"}), R"({"version":"0.3.26","notes":"修复"})");
}

TEST(Records, TextThatIsNotUtf8IsReplacedNotThrown) {
  // The byte FF never occurs in UTF-8; each one must come out as EF BF BD, the encoding of U+FFFD.
  ScanEntry e{"bad\xFF", "/x/bad\xFF", 1};
  EXPECT_EQ(to_compact_text(e), "{\"path\":\"bad\xEF\xBF\xBD\",\"abs\":\"/x/bad\xEF\xBF\xBD\",\"size\":1}");
}

}  // namespace
}  // namespace vy::commands
