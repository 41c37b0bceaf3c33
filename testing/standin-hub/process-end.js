// A stand-in Hub run as a process of its own ends on SIGTERM or SIGINT, and when the process that
// VYAGENT_PARENT_PID names is gone (its starter ended without stopping it). `stop` runs once.
export function endWithParent(stop) {
  let ending = false;
  const end = async () => {
    if (ending) return;
    ending = true;
    await stop();
    process.exit(0);
  };
  process.on('SIGTERM', end);
  process.on('SIGINT', end);
  const parent = Number(process.env.VYAGENT_PARENT_PID ?? 0);
  if (parent > 0) {
    setInterval(() => {
      try {
        process.kill(parent, 0);
      } catch {
        void end();
      }
    }, 1000);
  }
}
