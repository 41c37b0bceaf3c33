// A process runner for tests: records every call and answers from a script instead of starting programs.
// Test code only (header-only, so that no product target can link it by accident).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/process.h"

namespace vy::os::fake {

// What a scripted child remembers of the calls made on it. Shared with the test, which may keep
// looking after the supervisor has dropped the child.
struct FakeChildLog {
  int pid = 0;
  bool killed = false;
  bool waited = false;
  bool exited = false;  // set by the test: the program has ended by itself
};

class FakeChild final : public ChildProcess {
 public:
  explicit FakeChild(std::shared_ptr<FakeChildLog> log) : log_(std::move(log)) {}
  int pid() const override { return log_->pid; }
  void kill() override { log_->killed = true; }
  void wait() override { log_->waited = true; }
  bool has_exited() override { return log_->exited || log_->killed; }

 private:
  std::shared_ptr<FakeChildLog> log_;
};

struct RunCall {
  std::vector<std::string> argv;
  Console console;
};

class RecordingRunner final : public ProcessRunner {
 public:
  using RunHandler = std::function<Result<ProcessOutput>(const std::vector<std::string>& argv)>;
  using SpawnHandler = std::function<Result<std::unique_ptr<ChildProcess>>(const SpawnRequest&)>;

  // A finished program's answer, and the answer of a program that is not installed.
  static Result<ProcessOutput> exits(int code, std::string out = "", std::string err = "") {
    return ProcessOutput{code, std::move(out), std::move(err)};
  }
  static Result<ProcessOutput> missing() { return vy::err("No such file or directory"); }

  // Answers every call whose argv begins with `prefix`. A later rule wins over an earlier one; a call
  // that no rule matches fails to start, the way a program that does not exist does.
  void on(std::vector<std::string> prefix, RunHandler handler) {
    std::lock_guard lock(mu_);
    rules_.insert(rules_.begin(), Rule{std::move(prefix), std::move(handler)});
  }
  void on(std::vector<std::string> prefix, int exit_code, std::string out = "", std::string err = "") {
    on(std::move(prefix), [=](const std::vector<std::string>&) { return exits(exit_code, out, err); });
  }
  // How spawn_detached answers; by default with a FakeChild whose log lands in `children`.
  void on_spawn(SpawnHandler handler) {
    std::lock_guard lock(mu_);
    spawn_ = std::move(handler);
  }
  SpawnHandler spawn_handler() const {
    std::lock_guard lock(mu_);
    return spawn_;
  }

  Result<ProcessOutput> run(const std::vector<std::string>& argv, Console console) override {
    RunHandler handler;
    {
      std::lock_guard lock(mu_);
      runs_.push_back({argv, console});
      for (auto& rule : rules_) {
        if (rule.prefix.size() <= argv.size() && std::equal(rule.prefix.begin(), rule.prefix.end(), argv.begin())) {
          handler = rule.handler;
          break;
        }
      }
    }
    return handler ? handler(argv) : missing();
  }

  Result<std::unique_ptr<ChildProcess>> spawn_detached(const SpawnRequest& request) override {
    SpawnHandler handler;
    {
      std::lock_guard lock(mu_);
      spawns_.push_back(request);
      handler = spawn_;
    }
    if (handler) return handler(request);
    return make_child();
  }

  // A FakeChild whose log lands in `children`; for spawn handlers that succeed.
  std::unique_ptr<ChildProcess> make_child() {
    auto log = std::make_shared<FakeChildLog>();
    std::lock_guard lock(mu_);
    log->pid = 4000 + static_cast<int>(children_.size());
    children_.push_back(log);
    return std::make_unique<FakeChild>(log);
  }

  std::vector<RunCall> runs() const {
    std::lock_guard lock(mu_);
    return runs_;
  }
  // The argv of every run, in order, for comparing with the expected command lines.
  std::vector<std::vector<std::string>> command_lines() const {
    std::lock_guard lock(mu_);
    std::vector<std::vector<std::string>> out;
    for (auto& r : runs_) out.push_back(r.argv);
    return out;
  }
  std::vector<SpawnRequest> spawns() const {
    std::lock_guard lock(mu_);
    return spawns_;
  }
  std::vector<std::shared_ptr<FakeChildLog>> children() const {
    std::lock_guard lock(mu_);
    return children_;
  }

 private:
  struct Rule {
    std::vector<std::string> prefix;
    RunHandler handler;
  };
  mutable std::mutex mu_;
  std::vector<Rule> rules_;
  SpawnHandler spawn_;
  std::vector<RunCall> runs_;
  std::vector<SpawnRequest> spawns_;
  std::vector<std::shared_ptr<FakeChildLog>> children_;
};

}  // namespace vy::os::fake
