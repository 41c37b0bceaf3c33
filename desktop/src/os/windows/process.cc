#include "os/process.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "os/windows/command_line.h"
#include "os/windows/wide.h"

namespace vy::os {
namespace {

using windows::Handle;

std::wstring current_path_variable() {
  DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(L"PATH", value.data(), n);
  value.resize(n);
  return value;
}

// The parts of a start shared by both kinds of run: the program found, the command line built.
struct Launch {
  std::wstring program;
  std::wstring command_line;
};

Result<Launch> prepare(const std::vector<std::string>& argv, const std::wstring& path_variable) {
  if (argv.empty()) return err("no program to run");
  auto line = windows::command_line(argv);
  if (!line) return err(line.error());
  auto program = windows::find_program(argv[0], path_variable);
  if (!program) return err(windows::error_text(ERROR_FILE_NOT_FOUND));
  return Launch{*program, *line};
}

// Start-up information that lets the child inherit exactly the given handles and no others: another
// thread may be creating inheritable handles of its own at the same moment.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    ok_ = ::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
          ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr);
    if (ok_) info_.lpAttributeList = list;
    info_.StartupInfo.cb = sizeof info_;
    info_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  }
  ~InheritOnly() {
    if (info_.lpAttributeList) ::DeleteProcThreadAttributeList(info_.lpAttributeList);
  }
  bool ok() const { return ok_; }
  STARTUPINFOEXW& info() { return info_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  STARTUPINFOEXW info_{};
  bool ok_ = false;
};

Handle open_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// A pipe whose write end the child inherits and whose read end stays with us.
bool make_pipe(Handle& read_end, Handle& write_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!::CreatePipe(&r, &w, &inherit, 0)) return false;
  read_end.reset(r);
  write_end.reset(w);
  return ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
}

void read_to_end(HANDLE pipe, std::string& sink) {
  char buffer[8192];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
}

// This process's environment with `changes` applied. Names compare without regard to case, as Windows
// does, and the block is sorted that way, as the system keeps it.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& changes) {
  struct Entry {
    std::wstring name, value;
  };
  std::vector<Entry> entries;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring item(p);
      // Names may begin with "=" (the per-drive folders, "=C:=C:\..."): the separator is a later one.
      auto eq = item.find(L'=', 1);
      if (eq == std::wstring::npos) continue;
      entries.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
    ::FreeEnvironmentStringsW(block);
  }
  auto same = [](const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
  };
  for (auto& [name, value] : changes) {
    std::wstring wname = windows::widen(name), wvalue = windows::widen(value);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return same(e.name, wname); });
    if (it != entries.end()) {
      it->value = wvalue;
    } else {
      entries.push_back({wname, wvalue});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return ::CompareStringOrdinal(a.name.c_str(), static_cast<int>(a.name.size()), b.name.c_str(),
                                  static_cast<int>(b.name.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (auto& e : entries) {
    out += e.name;
    out += L'=';
    out += e.value;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

// The value of PATH in the child's environment: a changed PATH decides where a bare program is found.
std::wstring path_for(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::wstring path = current_path_variable();
  for (auto& [name, value] : changes) {
    if (::CompareStringOrdinal(windows::widen(name).c_str(), -1, L"PATH", -1, TRUE) == CSTR_EQUAL) {
      path = windows::widen(value);
    }
  }
  return path;
}

class WindowsChild final : public ChildProcess {
 public:
  WindowsChild(DWORD pid, Handle process, Handle job) : pid_(pid), process_(std::move(process)), job_(std::move(job)) {}
  int pid() const override { return static_cast<int>(pid_); }
  void kill() override {
    // The child and what it started share a job: ending the job ends all of them. The handle pins the
    // process, so its id cannot have passed to another one meanwhile; after a wait it is simply ended.
    if (waited_.load()) return;
    if (job_) ::TerminateJobObject(job_.get(), 1);
    ::TerminateProcess(process_.get(), 1);
  }
  void wait() override {
    if (waited_.exchange(true)) return;
    ::WaitForSingleObject(process_.get(), INFINITE);
  }
  bool has_exited() override { return ::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

 private:
  DWORD pid_;
  Handle process_;
  Handle job_;
  std::atomic<bool> waited_{false};
};

class WindowsRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> run(const std::vector<std::string>& argv, Console console) override {
    auto launch = prepare(argv, current_path_variable());
    if (!launch) return err(launch.error());
    Handle out_read, out_write, err_read, err_write;
    Handle in = open_null(GENERIC_READ);
    if (!in || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
      return err(windows::last_error_text());
    }
    InheritOnly startup({in.get(), out_write.get(), err_write.get()});
    if (!startup.ok()) return err(windows::last_error_text());
    startup.info().StartupInfo.hStdInput = in.get();
    startup.info().StartupInfo.hStdOutput = out_write.get();
    startup.info().StartupInfo.hStdError = err_write.get();
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (console == Console::Hidden) flags |= CREATE_NO_WINDOW;
    PROCESS_INFORMATION pi{};
    std::wstring line = launch->command_line;  // CreateProcessW may write into it
    if (!::CreateProcessW(launch->program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup.info().StartupInfo, &pi)) {
      return err(windows::last_error_text());
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    // Our copies of the write ends go, so that the reads end when the child (and whatever inherited its
    // handles) has closed them.
    in.reset();
    out_write.reset();
    err_write.reset();
    ProcessOutput output;
    // Both pipes are read at once: a child filling one while we wait on the other would block for ever.
    std::thread err_reader([&] { read_to_end(err_read.get(), output.err); });
    read_to_end(out_read.get(), output.out);
    err_reader.join();
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    output.exit_code = static_cast<int>(code);
    return output;
  }

  Result<std::unique_ptr<ChildProcess>> spawn_detached(const SpawnRequest& request) override {
    auto launch = prepare(request.argv, path_for(request.env));
    if (!launch) return err(launch.error());
    Handle in = open_null(GENERIC_READ);
    Handle log;
    if (request.log_file) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      log.reset(::CreateFileW(request.log_file->c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (!log) log = open_null(GENERIC_WRITE);
    if (!in || !log) return err(windows::last_error_text());
    InheritOnly startup({in.get(), log.get()});
    if (!startup.ok()) return err(windows::last_error_text());
    startup.info().StartupInfo.hStdInput = in.get();
    startup.info().StartupInfo.hStdOutput = log.get();
    startup.info().StartupInfo.hStdError = log.get();
    std::wstring environment = environment_block(request.env);
    std::wstring line = launch->command_line;
    // Suspended until it is in its job, so that nothing it starts escapes a later kill. Its own process
    // group: a Ctrl+C meant for us does not reach it.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED |
                  EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(launch->program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                          request.cwd ? request.cwd->c_str() : nullptr, &startup.info().StartupInfo, &pi)) {
      return err(windows::last_error_text());
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    // Without a job (a parent job that forbids nesting), a kill still ends the child itself.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
    ::ResumeThread(thread.get());
    return std::unique_ptr<ChildProcess>(
        std::make_unique<WindowsChild>(pi.dwProcessId, std::move(process), std::move(job)));
  }
};

}  // namespace

ProcessRunner& system_process_runner() {
  static WindowsRunner runner;
  return runner;
}

int current_pid() { return static_cast<int>(::GetCurrentProcessId()); }

}  // namespace vy::os
