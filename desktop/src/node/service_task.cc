/*
 * Controls the node's scheduled task by running schtasks, and ends leftover node processes with
 * PowerShell and taskkill, all through `deps.runner`. A query yields the saved definition only if
 * the task exists; its data folder then tells the stop which runtime node to look for. Stopping
 * and starting are separate steps: a restart here only runs the task, so callers stop it first and
 * probe its health afterwards.
 */
#include "node/service_task.h"

#include <charconv>

#include "node/text.h"
#include "node/wrappers.h"

namespace vy::node {
namespace fs = std::filesystem;
namespace {

std::string output_text(const std::string& bytes) { return std::string(trim(lossy_utf8(bytes))); }

// PowerShell also closes a single-quoted string at the typographic single quotes U+2018..U+201B, so
// each of them is doubled like "'" to stay literal.
std::string powershell_single_quoted(std::string_view text) {
  // Each of these is three bytes in UTF-8, so they are matched as whole sequences before the
  // byte-by-byte copy below.
  static constexpr std::string_view kTypographic[] = {"\u2018", "\u2019", "\u201A", "\u201B"};
  std::string out = "'";
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    for (auto q : kTypographic) {
      if (text.substr(i, q.size()) == q) {
        out.append(q).append(q);
        i += q.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    // Adds the extra quote, and the next line copies the original: it's becomes 'it''s'.
    if (text[i] == '\'') out += '\'';
    out += text[i++];
  }
  return out + "'";
}

// Takes one line of probe output. "4321\r" gives 4321 once trimmed; "12 x", an empty line or a
// number beyond 32 bits gives nothing. from_chars accepts no leading plus, so it is dropped first.
std::optional<uint32_t> parse_pid(std::string_view line) {
  line = trim(line);
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  uint32_t pid = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), pid);
  if (line.empty() || ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return pid;
}

}  // namespace

// False covers both a program that could not be started and one that exited with an error; callers
// that need the reason use the runner directly.
bool run_quiet(const Deps& deps, const std::vector<std::string>& argv) {
  auto r = deps.runner->run(argv, os::Console::Hidden);
  return r && r->exit_code == 0;
}

std::optional<NodeServiceState> query_node_service(const Deps& deps) {
  if (!deps.has_task_scheduler) return std::nullopt;
  if (!run_quiet(deps, {"schtasks", "/Query", "/TN", kTaskName})) return std::nullopt;
  return read_service_definition(default_node_home(*deps.env));
}

std::optional<NodeServiceState> query_node_service() { return query_node_service(system_deps()); }

// Both paths sit inside double quotes, so the data folder must pass `check_quotable`; the script
// path only adds fixed names to it and needs no check of its own.
Result<std::string> node_task_action(const NodeServiceState& state) {
  std::string vbs = path_text(state.data_dir / "runtime" / "vyagent.vbs");
  std::string data = path_text(state.data_dir);
  if (auto ok = check_quotable("data folder", data); !ok) return err(ok.error());
  return "wscript.exe //B \"" + vbs + "\" serve --host 127.0.0.1 --port " + std::to_string(state.port) +
         " --data-dir \"" + data + "\"";
}

// Matches on the full executable path, so node processes started from other folders are left
// alone. Processes that report no path are skipped before ToLower is called on it.
Result<std::string> runtime_node_query_script(const fs::path& runtime_node) {
  std::string target = path_text(runtime_node);
  if (auto ok = check_quotable("runtime node path", target); !ok) return err(ok.error());
  return "Get-CimInstance Win32_Process -Filter \"Name='" + std::string(app::kNodeProgram) +
         "'\" | Where-Object { $_.ExecutablePath -and $_.ExecutablePath.ToLower() -eq " +
         powershell_single_quoted(ascii_lower(target)) + " } | ForEach-Object { $_.ProcessId }";
}

Result<void> create_node_task(const Deps& deps, const NodeServiceState& state) {
  auto action = node_task_action(state);
  if (!action) return err(action.error());
  // /F replaces a task of the same name without asking. ONLOGON starts it at the next logon, not
  // now.
  if (!run_quiet(deps, {"schtasks", "/Create", "/F", "/SC", "ONLOGON", "/TN", kTaskName, "/TR", *action}))
    return err("schtasks /Create failed");
  return {};
}

// Success means the scheduler accepted the request, not that the node answers yet.
Result<void> run_node_task(const Deps& deps) {
  auto r = deps.runner->run({"schtasks", "/Run", "/TN", kTaskName}, os::Console::Hidden);
  if (!r) return err(std::string("schtasks /Run ") + kTaskName + ": " + r.error());
  if (r->exit_code != 0) return err(std::string("schtasks /Run ") + kTaskName + " failed: " + output_text(r->err));
  return {};
}

Result<void> stop_task_and_runtime_nodes(const Deps& deps, const fs::path& data_dir) {
  (void)run_quiet(deps, {"schtasks", "/End", "/TN", kTaskName});
  // Taken once, before the loop, so the rounds share one time limit.
  auto deadline = deps.clock->now() + deps.timing.stop_deadline;
  auto script = runtime_node_query_script(data_dir / "runtime" / app::kNodeProgram);
  if (!script) return err(script.error());
  for (;;) {
    std::vector<uint32_t> pids;
    // Shown: these two run without the no-window flag, unlike schtasks.
    auto probe =
        deps.runner->run({"powershell", "-NoProfile", "-NonInteractive", "-Command", *script}, os::Console::Shown);
    if (!probe) {
      // A probe that cannot run or fails is only logged; the list stays empty and the stop counts
      // as done.
      deps.log("runtime node probe unavailable: " + probe.error());
    } else if (probe->exit_code != 0) {
      deps.log("runtime node probe failed: " + output_text(probe->err));
    } else {
      size_t start = 0;
      const std::string& out = probe->out;
      while (start < out.size()) {
        size_t nl = out.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the output.
        if (nl == std::string::npos) nl = out.size();
        if (auto pid = parse_pid(std::string_view(out).substr(start, nl - start))) pids.push_back(*pid);
        start = nl + 1;
      }
    }
    if (pids.empty()) return {};
    for (uint32_t pid : pids)
      (void)deps.runner->run({"taskkill", "/F", "/T", "/PID", std::to_string(pid)}, os::Console::Shown);
    // Checked after the kill, so even a zero deadline allows one full round. Success is reported
    // only by a later probe that lists nothing.
    if (deps.clock->now() >= deadline) {
      std::string list = "[";
      for (size_t i = 0; i < pids.size(); ++i) list += (i ? ", " : "") + std::to_string(pids[i]);
      list += "]";
      return err("node.exe 仍在运行（pid " + list + "），引擎无法替换；请手动结束该进程后重开应用");
    }
    deps.clock->sleep(deps.timing.stop_pause);
  }
}

Result<void> restart_node_service(const Deps& deps, const NodeServiceState&) { return run_node_task(deps); }

Result<void> stop_node_service(const Deps& deps, const NodeServiceState& state) {
  return stop_task_and_runtime_nodes(deps, state.data_dir);
}

}  // namespace vy::node
