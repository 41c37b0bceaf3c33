// Ends the node when whoever started it is gone, so no stand-in outlives a test:
// - the process named by VYAGENT_PARENT_PID has exited (a zombie counts as exited);
// - without VYAGENT_PARENT_PID: our own parent changed (we were re-parented to init or
//   a subreaper), unless VYSTANDIN_OUTLIVE_PARENT=1 (for starters that detach on
//   purpose; such a node must then be ended by its pid, see standin-launch.json);
// - standard input is a pipe and it closed (the helper in index.js starts us that way).
// A null-device or terminal standard input is not watched: the supervisor gives /dev/null.

import fs from 'node:fs';

const POLL_MS = 300;

function currentParentPid() {
  try {
    const stat = fs.readFileSync('/proc/self/stat', 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return process.ppid;
  }
}

export function isProcessAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch (err) {
    if (err.code === 'ESRCH') return false;
  }
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return true; // no /proc: trust the signal probe
  }
}

function stdinIsPipe() {
  try {
    const st = fs.fstatSync(0);
    return st.isFIFO() || st.isSocket();
  } catch {
    return false;
  }
}

export function watchParent({ parentPid, watchReparenting = true, onGone }) {
  const initialParent = currentParentPid();
  let done = false;
  const fire = (reason) => {
    if (done) return;
    done = true;
    clearInterval(timer);
    onGone(reason);
  };
  const timer = setInterval(() => {
    if (parentPid && !isProcessAlive(parentPid)) fire(`parent process ${parentPid} exited`);
    else if (!parentPid && watchReparenting && currentParentPid() !== initialParent) {
      fire('re-parented: the starting process exited');
    }
  }, POLL_MS);
  timer.unref();

  if (stdinIsPipe()) {
    process.stdin.on('end', () => fire('standard input closed'));
    process.stdin.on('error', () => fire('standard input failed'));
    process.stdin.resume();
  }
  return () => {
    done = true;
    clearInterval(timer);
  };
}
