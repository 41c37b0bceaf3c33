// Running other programs: synchronously with captured output (the system tools the node supervisor
// drives), or detached as a long-lived child with its output in a log file (the local node itself).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "os/child_process.h"

namespace vy::os {

// What a finished program left behind.
struct ProcessOutput {
  int exit_code = 0;  // a program ended by a signal counts as 128 + the signal number
  std::string out;    // standard output, as bytes
  std::string err;    // standard error, as bytes
};

// Whether a console window may appear. Only Windows has one; elsewhere the flag changes nothing, but it
// is part of every call so that the command lines can be checked with their window flag.
enum class Console { Shown, Hidden };

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program, found on the program search path when bare
  // Added to (or replacing in) this process's own environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::filesystem::path> cwd;  // absent: the child starts in this process's folder
  // Standard output and error both go to this file, created or truncated. When it is absent or cannot
  // be created they go to the null device. Standard input is always the null device.
  std::optional<std::filesystem::path> log_file;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program to its end and captures what it wrote. Fails, with the system's error text, only
  // when the program cannot be started at all (for example because it does not exist); a program that
  // starts and fails answers its exit code.
  virtual Result<ProcessOutput> run(const std::vector<std::string>& argv, Console console) = 0;
  // Starts the program without waiting for it and without a console window. Fails with the system's
  // error text when it cannot be started.
  virtual Result<std::unique_ptr<ChildProcess>> spawn_detached(const SpawnRequest& request) = 0;
};

// The real runner of this platform.
ProcessRunner& system_process_runner();

// The running program's process id.
int current_pid();

}  // namespace vy::os
