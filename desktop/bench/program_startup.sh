#!/usr/bin/env bash
# Start-up of the whole program where it starts the local node as a child (no node service to adopt): the
# time from process start to the line the bubble's page writes on load-finished, which both windows reach
# together once the node has answered. Two builds of the program alternate run by run (e.g. before and after
# a change), each in a private world of its own kept warm across runs, under one virtual display. The node
# is the stand-in node program, started by the program itself. Prints the medians and their ratio.
# Usage: desktop/bench/program_startup.sh old-vyagent new-vyagent [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
old=$(realpath "$1")
new=$(realpath "$2")
runs=${3:-10}
work=$(mktemp -d /tmp/vy-program-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

cat > "$work/one.sh" <<'ONE'
#!/usr/bin/env bash
# One start of program $1 in world $2: prints milliseconds to the bubble's load-finished and, after them, the
# part of those after the node answered (the start line it writes on standard error), then quits it.
set -uo pipefail
bin=$1 world=$2
mkdir -p "$world"/{home,state,run,config}
chmod 700 "$world/run"
log=$world/state/logs/desktop.log
rm -f "$log" "$world/err.txt"
start=$(date +%s%N)
node_at=
HOME=$world/home VYAGENT_STATE_DIR=$world/state XDG_RUNTIME_DIR=$world/run XDG_CONFIG_HOME=$world/config \
  VYAGENT_NODE_BIN=$(command -v node) VYAGENT_SERVER_ENTRY=$STANDIN "$bin" >/dev/null 2>"$world/err.txt" &
pid=$!
until grep -q "bubble page Finished" "$log" 2>/dev/null; do
  kill -0 $pid 2>/dev/null || { echo "program ended before its pages loaded" >&2; exit 1; }
  [ -z "$node_at" ] && grep -q "desktop shell start" "$world/err.txt" && node_at=$(date +%s%N)
  sleep 0.005
done
now=$(date +%s%N)
echo $(( (now - start) / 1000000 )) $(( (now - ${node_at:-$start}) / 1000000 ))
grep -m1 "local node service error" "$log" >&2  # a node that did not start would make the run meaningless
kill -TERM $pid
wait $pid
ONE
chmod +x "$work/one.sh"
export STANDIN=$root/testing/standin-node/server.js
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  '$work/one.sh' '$old' '$work/old' > /dev/null; '$work/one.sh' '$new' '$work/new' > /dev/null  # warm the worlds
  for i in \$(seq $runs); do
    '$work/one.sh' '$old' '$work/old' >> '$work/old.txt'
    '$work/one.sh' '$new' '$work/new' >> '$work/new.txt'
  done
"
for which in old new; do
  total=$(cut -d' ' -f1 "$work/$which.txt" | median)
  after=$(cut -d' ' -f2 "$work/$which.txt" | median)
  echo "$which program: ${total} ms to pages loaded, ${after} ms of them after the node answered (medians of $runs)"
done
# Each new run against the old run beside it: less swayed by a machine whose load changes during the series.
for field in 1 2; do
  ratio=$(paste -d' ' "$work/new.txt" "$work/old.txt" | awk -v f=$field '{print $f / $(f + 2)}' | median)
  echo "median of the paired ratios new/old, $([ $field = 1 ] && echo "start to pages loaded" || echo "node answer to pages loaded"): $ratio"
done
