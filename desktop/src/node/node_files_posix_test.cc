// The node's files on a system where other programs can plant links and FIFOs in their place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/temp_dir_for_tests.h"
#include "node/node_files.h"
#include "node/testing/fakes.h"

namespace vy::node {
namespace {

namespace fs = std::filesystem;

TEST(NodeFiles, PlantedLinksAndFifosAreNotRead) {
  app::test_support::TempDir dir;
  testing::write_text(dir.path() / "elsewhere.json", R"({"apiKey":"stolen"})");
  fs::create_symlink(dir.path() / "elsewhere.json", dir.path() / "admin.json");
  ASSERT_EQ(::mkfifo((dir.path() / "server-port").c_str(), 0600), 0);
  EXPECT_FALSE(read_admin_key(dir.path()));
  EXPECT_FALSE(read_server_port(dir.path()));  // a FIFO would block a plain read for ever
}

}  // namespace
}  // namespace vy::node
