// The Windows os/ layer against the real system: environment, power state, the Run key, the instance
// mutex, files, loopback sockets and threads.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <array>
#include <optional>
#include <thread>

#include "os/env.h"
#include "os/file_read.h"
#include "os/file_write.h"
#include "os/power.h"
#include "os/random.h"
#include "os/regular_file.h"
#include "os/tcp.h"
#include "os/thread.h"
#include "os/windows/run_key.h"
#include "os/windows/socket_owner.h"
#include "probe_support.h"

namespace vy::wintest {
namespace {

using namespace std::chrono_literals;

TEST(WindowsEnv, ReadsWideValuesAsUtf8) {
  ScopedEnv set("VY_ENV_TEST", "中文 é");
  ScopedEnv empty("VY_ENV_EMPTY", "");
  const auto& env = vy::os::system_env();
  EXPECT_EQ(env.get("VY_ENV_TEST"), "中文 é");
  EXPECT_EQ(env.get("vy_env_test"), "中文 é");  // names ignore case on Windows
  EXPECT_EQ(env.get("VY_ENV_EMPTY"), "");
  EXPECT_TRUE(env.present("VY_ENV_EMPTY"));
  EXPECT_FALSE(env.present("VY_ENV_MISSING_XYZ"));
  EXPECT_EQ(env.get("VY_ENV_MISSING_XYZ"), std::nullopt);
  EXPECT_TRUE(env.get("APPDATA").has_value());
  EXPECT_TRUE(env.get("LOCALAPPDATA").has_value());
}

// The state before each call is what the next call answers.
EXECUTION_STATE current_execution_state() {
  EXECUTION_STATE now = SetThreadExecutionState(ES_CONTINUOUS);
  SetThreadExecutionState(now);
  return now;
}

TEST(WindowsPower, KeepAwakeSetsAndClearsItsFlags) {
  // On a thread of its own, as the keep-awake worker holds it: the request belongs to the thread.
  std::thread([] {
    auto request = vy::os::make_power_request("VeyraAI助手");
    ASSERT_TRUE(request->hold());
    EXPECT_EQ(current_execution_state(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    ASSERT_TRUE(request->hold());  // renewal
    EXPECT_EQ(current_execution_state(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    request->release();
    EXPECT_EQ(current_execution_state(), ES_CONTINUOUS);
    request->release();  // nothing held: nothing changes
    EXPECT_EQ(current_execution_state(), ES_CONTINUOUS);
  }).join();
}

TEST(WindowsRunKey, EntryIsWrittenReadAndRemoved) {
  const std::string name = "VYAgent-test-" + std::to_string(vy::os::current_pid());
  const std::string command = "\"C:\\Program Files\\VYAgent 助手\\VYAgent.exe\" --autostart";
  ASSERT_TRUE(vy::os::windows::set_run_at_login(name, command));
  auto read = vy::os::windows::run_at_login_command(name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, command);
  // Really under the user's Run key, as the system reads it at login.
  wchar_t value[512];
  DWORD bytes = sizeof value;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                         vy::os::windows::widen(name).c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(vy::os::windows::narrow(value), command);

  ASSERT_TRUE(vy::os::windows::set_run_at_login(name, "other"));
  EXPECT_EQ(*vy::os::windows::run_at_login_command(name), "other");
  ASSERT_TRUE(vy::os::windows::remove_run_at_login(name));
  read = vy::os::windows::run_at_login_command(name);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, std::nullopt);
  EXPECT_TRUE(vy::os::windows::remove_run_at_login(name));  // already gone
}

TEST(WindowsSingleInstance, TwoInstancesRaceAndOneWins) {
  Folder dir("instances");
  const std::string name = "vyagent-test-" + std::to_string(vy::os::current_pid());
  const std::wstring event_name = L"vyagent-test-release-" + std::to_wstring(vy::os::current_pid());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(release, nullptr);
  std::vector<std::unique_ptr<vy::os::ChildProcess>> children;
  std::vector<fs::path> logs;
  for (int i = 0; i < 2; ++i) {
    vy::os::SpawnRequest req;
    req.argv = {utf8(probe_exe()), "claim", name, vy::os::windows::narrow(event_name)};
    req.log_file = dir.path / ("instance" + std::to_string(i) + ".log");
    logs.push_back(*req.log_file);
    auto child = vy::os::system_process_runner().spawn_detached(req);
    ASSERT_TRUE(child) << child.error();
    children.push_back(std::move(*child));
  }
  // Both hold on until released, so the loser really met a living first instance.
  auto answers = [&] {
    std::vector<std::string> out;
    for (auto& log : logs) out.push_back(slurp(log));
    return out;
  };
  for (int i = 0; i < 2000; ++i) {
    auto a = answers();
    if (!a[0].empty() && !a[1].empty()) break;
    Sleep(10);
  }
  auto a = answers();
  SetEvent(release);
  for (auto& c : children) c->wait();
  CloseHandle(release);
  std::sort(a.begin(), a.end());
  EXPECT_EQ(a, (std::vector<std::string>{"first\n", "second\n"}));

  // Once both have ended, the mutex is gone with them: the next one is first again.
  auto again =
      vy::os::system_process_runner().run({utf8(probe_exe()), "claim", name, "no-such-event"}, vy::os::Console::Hidden);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->out, "first\n");
}

TEST(WindowsFiles, ReadsOnlyRegularFilesAndWritesPrivateOnes) {
  Folder dir("files 文件");
  using Kind = vy::os::ReadRefusal::Kind;
  fs::path plain = dir.path / from_utf8("名字.txt");
  ASSERT_TRUE(vy::os::create_private_dirs(dir.path / "a" / "b"));
  ASSERT_TRUE(vy::os::write_new_file_synced(plain, "hello"));
  EXPECT_FALSE(vy::os::write_new_file_synced(plain, "other"));  // never over an existing file
  ASSERT_TRUE(vy::os::append_to_private_file(dir.path / "log", "one\n"));
  ASSERT_TRUE(vy::os::append_to_private_file(dir.path / "log", "two\n"));
  EXPECT_EQ(slurp(dir.path / "log"), "one\ntwo\n");
  EXPECT_TRUE(vy::os::sync_folder(dir.path));
  EXPECT_FALSE(vy::os::append_to_private_file(dir.path / "a", "x"));  // a folder
  EXPECT_FALSE(vy::os::create_private_dirs(plain / "below"));

  struct Case {
    fs::path path;
    const char* expect;
    Kind kind;
  };
  const Case cases[] = {
      {plain, "hello", {}},
      {dir.path / "log", nullptr, Kind::too_large},
      {dir.path / "a", nullptr, Kind::not_regular},
      {fs::path(L"\\\\.\\NUL"), nullptr, Kind::not_regular},
      {dir.path / "missing", nullptr, Kind::missing},
      {dir.path / "missing" / "below", nullptr, Kind::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(c.path));
    vy::os::ReadRefusal refusal;
    auto got = vy::os::read_regular_file(c.path, 5, &refusal);
    if (c.expect) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.expect);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(refusal.kind, c.kind) << got.error();
    }
  }
}

TEST(WindowsFiles, RegularFileReadsAndWritesAtPositionsAndRefusesOthers) {
  Folder dir("regular 文件");
  fs::path name = dir.path / from_utf8("包.part");
  auto file = vy::os::RegularFile::open_or_create(name);
  ASSERT_TRUE(file) << file.error();
  const std::string text = "0123456789";
  ASSERT_TRUE(file->write_all({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
  ASSERT_TRUE(file->sync());
  file->start_writeback();
  EXPECT_EQ(file->size().value_or(0), 10u);
  std::array<std::uint8_t, 4> buf{};
  ASSERT_EQ(file->read_at(6, buf).value_or(0), 4u);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "6789");
  EXPECT_EQ(file->read_at(10, buf).value_or(99), 0u);  // the end
  // Cut back, then the write position continues from the cut.
  ASSERT_TRUE(file->truncate_to(3));
  ASSERT_TRUE(file->write_all({reinterpret_cast<const std::uint8_t*>("ab"), 2}));
  file = vy::os::RegularFile::open_existing(name);
  ASSERT_TRUE(file) << file.error();
  std::array<std::uint8_t, 8> all{};
  ASSERT_EQ(file->read_at(0, all).value_or(0), 5u);
  EXPECT_EQ(std::string(all.begin(), all.begin() + 5), "012ab");

  EXPECT_FALSE(vy::os::RegularFile::open_existing(dir.path / "missing"));
  ASSERT_TRUE(vy::os::create_private_dirs(dir.path / "sub"));
  auto folder = vy::os::RegularFile::open_existing(dir.path / "sub");
  EXPECT_FALSE(folder);
  auto device = vy::os::RegularFile::open_existing(fs::path(L"\\\\.\\NUL"));
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error(), "not a regular file");
}

TEST(WindowsTcp, EchoesOverLoopbackAndRefusesAClosedPort) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);  // for the test's own listener
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::uint16_t port = ntohs(a.sin_port);
  std::thread server([&] {
    SOCKET c = accept(listener, nullptr, nullptr);
    char buf[16];
    int n = recv(c, buf, sizeof buf, 0);
    send(c, buf, n, 0);
    closesocket(c);
  });
  auto s = vy::os::connect_loopback(port, 800ms);
  ASSERT_TRUE(s) << s.error();
  ASSERT_TRUE(s->set_timeouts(2000ms, 2000ms));
  ASSERT_TRUE(s->write_all("ping"));
  char buf[16];
  auto n = s->read_some(buf, sizeof buf);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(std::string(buf, *n), "ping");
  auto end = s->read_some(buf, sizeof buf);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(*end, 0u);
  server.join();
  closesocket(listener);
  EXPECT_FALSE(vy::os::connect_loopback(port, 800ms));
}

// wine lists every connection in the TCP table but names no process for any of them, so there the owner
// of a connection cannot be told (the program then trusts no port, its own node's included).
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// A process of the same user, whoever started it, runs as this user; the System process does not.
TEST(WindowsSocketOwner, ProcessesOfThisUserAreOurs) {
  EXPECT_EQ(vy::os::windows::process_runs_as_this_user(GetCurrentProcessId()).value_or(false), true);
  Folder dir("listen");
  vy::os::SpawnRequest req;
  req.argv = {utf8(probe_exe()), "listen"};
  req.log_file = dir.path / "listen.log";
  auto child = vy::os::system_process_runner().spawn_detached(req);
  ASSERT_TRUE(child) << child.error();
  auto same_user = vy::os::windows::process_runs_as_this_user(static_cast<DWORD>((*child)->pid()));
  // The probe listens on a port of its own: a connection to it ends at another process of this user.
  std::uint16_t port = 0;
  for (int i = 0; i < 1000 && !port; ++i) {
    std::string text = slurp(*req.log_file);
    if (text.find('\n') != std::string::npos)
      port = static_cast<std::uint16_t>(std::stoul(text));
    else
      Sleep(10);
  }
  std::optional<vy::Result<bool>> peer;
  if (port)
    if (auto s = vy::os::connect_loopback(port, 800ms)) peer = s->peer_is_this_user();
  (*child)->kill();
  (*child)->wait();
  ASSERT_TRUE(same_user) << same_user.error();
  EXPECT_TRUE(*same_user);
  ASSERT_NE(port, 0);
  ASSERT_TRUE(peer);
  if (under_wine()) {
    ASSERT_FALSE(*peer);
    EXPECT_EQ(peer->error(), vy::os::windows::kNoOwningProcess);  // found in the table, with no process
  } else {
    ASSERT_TRUE(*peer) << peer->error();
    EXPECT_TRUE(**peer);
  }
  auto system = vy::os::windows::process_runs_as_this_user(4);
  EXPECT_FALSE(system && *system);
}

TEST(WindowsThreads, StackSizeAndRandomSource) {
  ULONG_PTR low = 0, high = 0;
  auto r = vy::os::run_on_thread_with_stack(8u << 20, [&] { GetCurrentThreadStackLimits(&low, &high); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_GE(high - low, 8u << 20);

  std::array<std::uint8_t, 32> x{}, y{};
  ASSERT_TRUE(vy::os::fill_random(x));
  ASSERT_TRUE(vy::os::fill_random(y));
  EXPECT_NE(x, y);
}

}  // namespace
}  // namespace vy::wintest
