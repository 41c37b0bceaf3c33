/*
 * Drives download_package against a local HTTP server that can be told to misbehave, then checks
 * four things: the result, the files left in the cache folder, the Range headers sent and the
 * progress reports. The fixture signs one pseudo-random package, serves it at "/pkg" and builds a
 * matching spec. A test changes the spec, the options, the server's next answers or the cache
 * folder first, and then calls download(). GoogleTest builds a new fixture for each test, so
 * request counts and the cache start empty.
 */
#include "update/package_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <thread>

#include "app/temp_dir_for_tests.h"
#include "update/test_http_server.h"
#include "update/test_signing.h"

namespace vy::update {
namespace {

namespace fs = std::filesystem;
using testing::Misbehaviour;
using testing::MinisignKey;
using testing::read_text_file;
using testing::TestHttpServer;
using testing::write_text_file;

using Progress = std::pair<std::uint64_t, std::optional<std::uint64_t>>;

// A fixed seed gives the same bytes on each run. Varied content matters: with a constant fill, a
// resume spliced at the wrong offset would still produce the right file.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

class PackageDownloadTest : public ::testing::Test {
 protected:
  // Larger than every cut, stall, hold and resume offset used below, so some bytes are left to
  // fetch at each of them.
  static constexpr std::uint64_t kSize = 200000;

  void SetUp() override {
    key_.emplace(dir_.path(), "release");
    package_ = random_bytes(kSize, 7);
    server_.serve("/pkg", package_);
    // Built last because it needs the server's URL, the key and the final package bytes; the
    // signature covers exactly the bytes that are served.
    spec_ = PackageSpec{"0.3.26", server_.url("/pkg"), key_->sign(package_), key_->pubkey_base64()};
    // Two levels deep and deliberately not created here: download_package has to make the folders,
    // and the refused-version test checks that nothing made them.
    cache_ = dir_.path() / "state" / "update";
    options_.http.user_agent = "VYAgent-Desktop/0.3.25";
    // The stall cases wait this long for each attempt, and their expected texts contain "for 1 s",
    // so a change here has to be made there too.
    options_.http.stall_timeout = std::chrono::seconds(1);
  }

  Result<ReadyPackage> download(const PackageSpec& spec) {
    // Reports pile up over successive calls without a lock. A test that looks at one call's
    // reports clears progress_ first, and one that downloads on another thread joins it before
    // reading.
    return download_package(cache_, spec, [&](std::uint64_t d, std::optional<std::uint64_t> t) {
      progress_.emplace_back(d, t);
    }, options_);
  }
  Result<ReadyPackage> download() { return download(spec_); }

  // Leaves a true prefix of the package, so a resume from it ends in a file that passes the
  // signature check.
  void put_part(std::uint64_t n) {
    fs::create_directories(cache_);
    write_text_file(cache_ / "0.3.26.part", package_.substr(0, n));
  }
  // A missing file gives nullopt rather than 0, which keeps "deleted" apart from "left empty".
  std::optional<std::uint64_t> size_of(const std::string& name) {
    std::error_code ec;
    auto size = fs::file_size(cache_ / name, ec);
    return ec ? std::nullopt : std::optional<std::uint64_t>(size);
  }
  std::vector<std::optional<std::string>> ranges() {
    std::vector<std::optional<std::string>> out;
    for (const auto& r : server_.requests()) out.push_back(r.range);
    return out;
  }

  // Declared first and therefore destroyed last, after the key and the server that are set up
  // alongside it.
  app::test_support::TempDir dir_;
  std::optional<MinisignKey> key_;
  TestHttpServer server_;
  std::string package_;
  PackageSpec spec_;
  fs::path cache_;
  DownloadOptions options_;
  std::vector<Progress> progress_;
};

TEST_F(PackageDownloadTest, TransfersResumesAndRecoversAsTheServerAnswers) {
  using R = std::optional<std::string>;
  const R none;
  // One row of the table. `plan` is used up one entry per request, and once it is empty the server
  // answers normally, so a single entry spoils only the first attempt.
  struct Case {
    std::string name;
    std::uint64_t part = 0;               // bytes of a .part left by an earlier call
    std::vector<Misbehaviour> plan;       // the server's answers, request by request
    std::optional<std::string> error;     // nothing: the verified package
    std::vector<R> ranges;                // the Range header of each request
    Progress first;                       // the first progress report
    std::optional<std::uint64_t> part_after;  // size of .part after a failure
  };
  // Cut and stall offsets count the body bytes of that answer, not positions in the package. In
  // "cut twice" the first attempt stores 70000 bytes and the second asks for "bytes=70000-" and
  // gets 30000 more, leaving 100000 in ".part". Two stalls likewise leave 70000 + 70000 = 140000.
  // After a corrupted transfer the second request has no Range, because bytes that failed the
  // signature are not resumed; after HTTP 500 the old 50000 bytes stay.
  const std::vector<Case> cases = {
      {"fresh download", 0, {}, {}, {none}, {0, kSize}, {}},
      {"resumed with 206", 50000, {}, {}, {"bytes=50000-"}, {50000, kSize}, {}},
      {"server ignores the range", 50000, {{.ignore_range = true}}, {}, {"bytes=50000-"}, {0, kSize}, {}},
      {"416 restarts from zero", 50000, {{.answer_416 = true}}, {}, {"bytes=50000-", none}, {0, kSize}, {}},
      {"range that starts elsewhere restarts", 50000, {{.shifted_range = true}}, {}, {"bytes=50000-", none},
       {0, kSize}, {}},
      {"cut mid-body, second attempt resumes", 0, {{.cut_after = 70000}}, {}, {none, "bytes=70000-"}, {0, kSize}, {}},
      {"cut twice", 0, {{.cut_after = 70000}, {.cut_after = 30000}},
       "下载不完整（100000/200000 字节），下次继续", {none, "bytes=70000-"}, {0, kSize}, 100000},
      {"corrupted once", 0, {{.corrupt = true}}, {}, {none, none}, {0, kSize}, {}},
      {"corrupted twice", 0, {{.corrupt = true}, {.corrupt = true}},
       "更新包签名校验失败：the package does not match its signature", {none, none}, {0, kSize}, {}},
      {"server error twice", 50000, {{.status = 500}, {.status = 500}}, "下载失败：HTTP 500 Internal Server Error",
       {"bytes=50000-", "bytes=50000-"}, {}, 50000},
      {"not found", 0, {{.status = 404}, {.status = 404}}, "下载失败：HTTP 404 Not Found", {none, none}, {}, {}},
      {"no length", 0, {{.no_length = true}}, {}, {none}, {0, std::nullopt}, {}},
      {"unknown total in the range", 50000, {{.unknown_total = true}}, {}, {"bytes=50000-"}, {50000, std::nullopt},
       {}},
      {"stall mid-body", 0, {{.stall_after = 70000}, {.stall_after = 70000}},
       "下载中断：no data received for 1 s (the connection stalled)", {none, "bytes=70000-"}, {0, kSize}, 140000},
      {"stall before the answer", 0, {{.stall_before_head = true}, {.stall_before_head = true}},
       "下载请求失败：no data received for 1 s (the connection stalled)", {none, none}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own folder and server, so no ".ready" file or request of an earlier row
    // can satisfy it. The helpers work on the members, hence cache_ and spec_.url are pointed at
    // the new ones; the signature still fits because the package is the same.
    app::test_support::TempDir dir;
    cache_ = dir.path() / "update";
    TestHttpServer server;
    server.serve("/pkg", package_);
    for (const auto& m : c.plan) server.misbehave("/pkg", m);
    spec_.url = server.url("/pkg");
    progress_.clear();
    if (c.part) put_part(c.part);

    auto result = download();
    std::vector<R> seen;
    // Read from this row's server; ranges() would look at the fixture's server, which gets no
    // request in this test.
    for (const auto& r : server.requests()) seen.push_back(r.range);
    EXPECT_EQ(seen, c.ranges);
    if (!c.error) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(result->file, cache_ / "0.3.26.ready");
      EXPECT_EQ(result->size, kSize);
      EXPECT_EQ(read_text_file(result->file), package_);
      EXPECT_EQ(size_of("0.3.26.part"), std::nullopt);
      ASSERT_FALSE(progress_.empty());
      // Tells a resume from a restart: an accepted range begins at 50000, an ignored one at 0.
      // After a 416 the first report is also 0, so the refused attempt must not have reported
      // anything.
      EXPECT_EQ(progress_.front(), c.first);
      // Only the byte count is compared, since the total stays unknown when the server gives no
      // length.
      EXPECT_EQ(progress_.back().first, kSize);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_EQ(size_of("0.3.26.ready"), std::nullopt);
      EXPECT_EQ(size_of("0.3.26.part"), c.part_after);
      // A row whose `first` is {} has no total and expects no report, so front() is not called on
      // what may be an empty vector.
      if (c.first.second) {
        EXPECT_EQ(progress_.front(), c.first);
      }
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r.user_agent, "VYAgent-Desktop/0.3.25");
  }
}

TEST_F(PackageDownloadTest, PartialBytesThatDoNotMatchAreCaughtAndFetchedAfresh) {
  fs::create_directories(cache_);
  std::string wrong = package_.substr(0, 50000);
  // XOR with a non-zero mask changes the byte whatever its value. The length stays 50000, so the
  // first request still resumes, and only the signature over the whole file exposes the damage.
  wrong[1234] ^= 0x40;
  write_text_file(cache_ / "0.3.26.part", wrong);
  auto result = download();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{"bytes=50000-", std::nullopt}));
  EXPECT_EQ(read_text_file(cache_ / "0.3.26.ready"), package_);
}

// A link or a FIFO planted under a cache name never blocks the updater (which holds the cache's
// lock meanwhile) and never leads it to a file elsewhere: the name is cleared and the package fetched.
TEST_F(PackageDownloadTest, WhatIsNoRegularFileUnderACacheNameIsNeverFollowedNorWaitedOn) {
  fs::path outside = dir_.path() / "outside";
  // The target holds a true prefix of the package, so following the link would look like a good
  // resume and still verify. Only the check that this file is unchanged would reveal it.
  write_text_file(outside, package_.substr(0, 1000));
  for (const char* name : {"0.3.26.part", "0.3.26.ready"}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind));
      // The previous round left a verified ".ready", which would be reused without a transfer and
      // would also occupy the name to be planted.
      fs::remove_all(cache_);
      fs::create_directories(cache_);
      fs::path planted = cache_ / name;
      if (kind == 0) fs::create_symlink(outside, planted);
      // A plain open of a FIFO for reading waits for a writer. None comes here, so code that
      // opened it that way would hang the test.
      if (kind == 1) ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
      auto result = download();
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(read_text_file(cache_ / "0.3.26.ready"), package_);
      EXPECT_EQ(read_text_file(outside), package_.substr(0, 1000)) << "the link's target is left alone";
    }
  }
}

// A folder left under a cache name (with files, a folder and a link in it) would refuse every download
// ("Is a directory") or every rename: it goes whole, without following the link, and the package lands.
TEST_F(PackageDownloadTest, AFolderUnderACacheNameIsClearedAndTheDownloadLands) {
  fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  write_text_file(outside / "keep.txt", "kept");
  for (const char* name : {"0.3.26.part", "0.3.26.ready"}) {
    SCOPED_TRACE(name);
    fs::remove_all(cache_);
    fs::path planted = cache_ / name;
    // Creates the cache folder as well, since it is a parent of the planted one.
    fs::create_directories(planted / "inner");
    write_text_file(planted / "inner" / "x.bin", "x");
    fs::create_directory_symlink(outside, planted / "link");
    auto result = download();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(read_text_file(cache_ / "0.3.26.ready"), package_);
    EXPECT_EQ(read_text_file(outside / "keep.txt"), "kept");
  }
}

// When the verified package cannot take its name, the answer is the rename's own error with the name, not
// whatever removing the partial file said afterwards ("Success").
TEST_F(PackageDownloadTest, ARenameThatFailsIsReportedWithItsOwnError) {
  // The ".part" name fits the file system's name limit (255 bytes); the ".ready" name is one byte over it.
  std::string version = "1." + std::string(248, '0');
  // 2 + 248 = 250 characters: ".part" makes 255 and ".ready" 256. The transfer therefore completes
  // and the failure comes at the rename.
  auto spec = spec_;
  spec.version = version;
  auto result = download(spec);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "无法保存更新包：" + std::error_code(ENAMETOOLONG, std::generic_category()).message() +
                                " \"" + (cache_ / (version + ".ready")).string() + "\"");
  EXPECT_FALSE(fs::exists(cache_ / (version + ".part"))) << "the partial file is not kept under a name it can never leave";
}

TEST_F(PackageDownloadTest, AStopRequestEndsTheTransferAtOnceAndKeepsItsBytesForLater) {
  std::stop_source quitting;
  options_.http.stop = quitting.get_token();
  // The body pauses after 50000 bytes, which leaves the client waiting in the middle of a
  // transfer.
  server_.misbehave("/pkg", {.hold_after = 50000});
  Result<ReadyPackage> result = err("not run");
  std::thread download_thread([&] { result = download(); });
  // Without this wait the stop could come before the request is sent, and the count of one request
  // below would fail.
  server_.wait_until_held();
  quitting.request_stop();
  download_thread.join();  // the server still holds the body: only the stop can end the call
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "下载中断：cancelled: the program is quitting");
  EXPECT_EQ(server_.requests().size(), 1u) << "no second attempt";
  // An upper bound, because the stop may arrive before the client has written all the bytes sent;
  // no file at all also passes.
  EXPECT_LE(size_of("0.3.26.part").value_or(0), 50000u);
  EXPECT_EQ(size_of("0.3.26.ready"), std::nullopt);

  // Once stopped, no transfer starts at all.
  auto later = download();
  // A stop request cannot be withdrawn, so the same token still refuses this call and the request
  // count stays at 1.
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(PackageDownloadTest, ResumeFetchesOnlyTheMissingBytes) {
  put_part(150000);
  ASSERT_TRUE(download().ok());
  // Counts what the server really sent, 200000 - 150000 = 50000 bytes, which the Range header
  // alone would not prove.
  EXPECT_EQ(server_.body_bytes_sent(), kSize - 150000);
}

TEST_F(PackageDownloadTest, AVerifiedReadyPackageIsReusedWithoutARequest) {
  ASSERT_TRUE(download().ok());
  // The cache is made private to the user like the rest of the program's state.
  struct stat st {};
  ASSERT_EQ(::stat(cache_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  progress_.clear();
  auto again = download();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(server_.requests().size(), 1u);
  // Exactly one report, already at the full size, although no byte was transferred.
  EXPECT_EQ(progress_, (std::vector<Progress>{{kSize, kSize}}));
}

TEST_F(PackageDownloadTest, AReadyPackageThatFailsTheCheckIsReplaced) {
  fs::create_directories(cache_);
  write_text_file(cache_ / "0.3.26.ready", package_.substr(0, 1000) + "tampered");
  // A correct prefix on purpose: had it been kept, the request would carry "bytes=1000-".
  write_text_file(cache_ / "0.3.26.part", package_.substr(0, 1000));
  ASSERT_TRUE(download().ok());
  // Both files went with the failed check, so the transfer starts from zero.
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(read_text_file(cache_ / "0.3.26.ready"), package_);
}

TEST_F(PackageDownloadTest, FilesOfOtherVersionsAreRemoved) {
  fs::create_directories(cache_);
  // "0.3.2" is a prefix of "0.3.26" and catches a loose name match. The last two names do not end
  // in ".part" or ".ready", so they must survive.
  for (const char* name : {"0.3.24.part", "0.3.24.ready", "0.3.2.part", "notes.txt", "0.3.26.part.bak"})
    write_text_file(cache_ / name, "x");
  ASSERT_TRUE(download().ok());
  std::set<std::string> left;
  // Collected in a set because directory iteration has no defined order.
  for (const auto& e : fs::directory_iterator(cache_)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"0.3.26.ready", "notes.txt", "0.3.26.part.bak"}));
}

TEST_F(PackageDownloadTest, AVersionThatCouldNameAnotherPathIsRefusedBeforeAnyFileWork) {
  // Covers both kinds of slash, a leading dot, the empty text and a space.
  for (std::string version : {"../evil", "0.3.26/../../x", "..", ".hidden", "", "0.3.26\\..\\x", "a b"}) {
    auto spec = spec_;
    spec.version = version;
    auto result = download(spec);
    ASSERT_FALSE(result.ok()) << version;
    EXPECT_TRUE(result.error().starts_with("更新版本号不能用作缓存文件名：")) << result.error();
    EXPECT_EQ(cached_package_size(cache_, version), 0u);
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_FALSE(fs::exists(cache_));
  EXPECT_TRUE(is_safe_cache_version("0.3.26-beta.1+build_7"));
}

TEST_F(PackageDownloadTest, APackageBeyondTheSizeLimitIsAbandoned) {
  // The 200000 bytes are announced in the first download, so the length alone gives the excess
  // away. The second has no length, and the limit must be noticed while counting the body.
  options_.max_package_bytes = 1000;
  auto announced = download();
  ASSERT_FALSE(announced.ok());
  EXPECT_EQ(announced.error(), "更新包超过 1000 字节的上限，已放弃下载");

  // Set for every request, so the outcome does not depend on how many attempts are made.
  server_.misbehave_always("/pkg", {.no_length = true});
  auto streamed = download();
  ASSERT_FALSE(streamed.ok());
  EXPECT_EQ(streamed.error(), "更新包超过 1000 字节的上限，已放弃下载");
  EXPECT_EQ(size_of("0.3.26.part"), std::nullopt);
}

TEST_F(PackageDownloadTest, CachedSizePrefersTheReadyFile) {
  EXPECT_EQ(cached_package_size(cache_, "0.3.26"), 0u);
  put_part(1234);
  EXPECT_EQ(cached_package_size(cache_, "0.3.26"), 1234u);
  // Five bytes win over the 1234 of the partial file. The text is no valid package, which shows
  // that the size is reported without a signature check.
  write_text_file(cache_ / "0.3.26.ready", "12345");
  EXPECT_EQ(cached_package_size(cache_, "0.3.26"), 5u);
}

TEST_F(PackageDownloadTest, ACacheFolderThatCannotBeCreatedStopsAtOnce) {
  write_text_file(dir_.path() / "blocker", "a file where the folder should be");
  // A folder cannot be created beneath a regular file, so this fails whatever the user's
  // permissions.
  cache_ = dir_.path() / "blocker" / "update";
  auto result = download();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("创建更新缓存目录失败：")) << result.error();
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(PackageDownloadTest, TwoCallersOfOneVersionShareOneTransfer) {
  // The first caller's transfer is held midway while the second starts.
  server_.misbehave("/pkg", {.hold_after = 50000});
  Result<ReadyPackage> first = err("not run"), second = err("not run");
  // Called directly with an empty progress function, because download() would have both threads
  // append to progress_.
  std::thread a([&] { first = download_package(cache_, spec_, nullptr, options_); });
  server_.wait_until_held();
  std::thread b([&] { second = download_package(cache_, spec_, nullptr, options_); });
  // Gives the second caller time to reach the cache while the first still holds it. If it starts
  // later, it finds the ".ready" file and the checks hold all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server_.release_hold();
  a.join();
  b.join();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first->file, second->file);
  EXPECT_EQ(read_text_file(second->file), package_);
  // One request for two successes: the second caller reused the file the first had finished.
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace vy::update
