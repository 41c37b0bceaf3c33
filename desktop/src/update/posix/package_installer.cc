/*
 * Turns a downloaded package into a finished installation in two calls. stage_installer copies the
 * package into a private file in the cache folder while feeding the same bytes to the signature
 * verifier, and hands out the path only if the signature holds, so what runs is what was checked.
 * run_package_installer starts that file, waits for it and reports a failure with the last line of
 * its output. It deletes the staged file on success and failure alike, so a staged path serves for
 * one run.
 */
#include "update/package_installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "os/file_write.h"
#include "update/file_io.h"

extern char** environ;

namespace vy::update {
namespace {

std::string errno_text(int e) { return std::generic_category().message(e); }

// The last non-empty line of the installer's output, for the error text.
std::string last_line(std::string output) {
  // "a\nb\r\n" is first cut to "a\nb", and the search below then gives "b"; without the cut the
  // result would be empty.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
    output.pop_back();
  size_t nl = output.find_last_of('\n');
  return nl == std::string::npos ? output : output.substr(nl + 1);
}

// Copies `package` into the already created private file `fd` in bounded chunks, feeding the verifier.
Result<void> copy_checked(const std::filesystem::path& package, int fd, minisign::StreamVerifier& verifier) {
  int failure = 0;
  auto read = read_in_chunks(package, kDefaultMaxPackageBytes, [&](std::span<const std::uint8_t> chunk) {
    verifier.update(chunk);
    // write may take only part of a chunk, so the rest is offered again. After a failure nothing
    // more is written, though reading and verifying go on; the stored error is reported
    // afterwards.
    while (!failure && !chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno != EINTR) failure = errno;
        continue;
      }
      chunk = chunk.subspan(static_cast<size_t>(n));
    }
  });
  if (!read) return err(read.error());
  if (failure) return err(errno_text(failure));
  return {};
}

}  // namespace

Result<std::filesystem::path> stage_installer(const std::filesystem::path& package, const PackageSpec& spec,
                                              const std::filesystem::path& cache) {
  auto verifier = package_verifier(spec);
  if (!verifier) {
    remove_cached_package(cache, spec.version);
    return err(verifier.error());
  }
  (void)os::create_private_dirs(cache);  // a failure shows up at the file's creation below
  std::string path = (cache / "installer-XXXXXX").string();
  // mkostemp replaces the X's in `path` in place and creates the file for the owner alone.
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return err("安装程序无法写入：" + errno_text(errno));
  auto copied = copy_checked(package, fd, *verifier);
  int failure = 0;
  if (copied && fchmod(fd, S_IRWXU) != 0) failure = errno;
  // The file has to be closed before it is run, or exec fails with ETXTBSY. close is called even
  // after an earlier error, but does not replace that error.
  if (::close(fd) != 0 && copied && !failure) failure = errno;
  if (!copied || failure) {
    ::unlink(path.c_str());
    return err("安装程序无法写入：" + (copied ? errno_text(failure) : copied.error()));
  }
  auto ok = verifier->finish();
  if (!ok) {
    ::unlink(path.c_str());
    remove_cached_package(cache, spec.version);
    return err("更新包签名校验失败：" + ok.error());
  }
  return std::filesystem::path(path);
}

Result<void> run_package_installer(const std::filesystem::path& installer, const std::filesystem::path& install_dir) {
  std::string path = installer.string();
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return err("安装程序无法启动：" + errno_text(e));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on the copies, so the installer keeps 1 and 2 while the original
  // pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);

  std::string dir = install_dir.string();
  char flag[] = "--install-dir";
  char* argv[] = {path.data(), flag, dir.data(), nullptr};
  pid_t pid = 0;
  int spawned = 0;
  // Another thread that forks while the file is still open for writing makes exec fail with ETXTBSY
  // until that child has exec'd in turn; that passes within moments.
  for (int tries = 0; tries < 20; ++tries) {
    // posix_spawn returns the error number instead of setting errno. Twenty tries with 50 ms
    // pauses give up after about a second.
    spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    if (spawned != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::unlink(path.c_str());
    return err("安装程序无法启动：" + errno_text(spawned));
  }

  // Keep only the tail: an installer may be chatty.
  std::string output;
  char buf[4096];
  // Ends once every write end is closed, which is why the parent closed its own above. Reading has
  // to come before waitpid: an installer blocked on a full pipe would not exit.
  for (;;) {
    ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
    // The buffer peaks at 16384 + 4096 = 20480 bytes; in that case the first 12288 are dropped and
    // the last 8192 kept.
    if (output.size() > 16384) output.erase(0, output.size() - 8192);
  }
  ::close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::unlink(path.c_str());

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string what = WIFEXITED(status) ? "退出码 " + std::to_string(WEXITSTATUS(status))
                                       : "被信号 " + std::to_string(WTERMSIG(status)) + " 终止";
  std::string line = last_line(output);
  return err("安装程序失败（" + what + "）" + (line.empty() ? "" : "：" + line));
}

}  // namespace vy::update
