#!/usr/bin/env bash
# Resident memory of the whole process tree 5 s after the page has loaded, both showing the same console:
# the program (main window and bubble, in a private world, with the stand-in local node it starts as its
# child) next to Chromium `--app` on the same built web app over http with the program's globals, plus the
# stand-in node that backs it (console_page.mjs; its static file server is left out, as a remote host would
# be). Runs alternate between the two; medians are printed.
# RSS counts pages shared between the tree's processes once per process; PSS splits them, so it is the
# fairer sum for a tree of several processes. Both are printed.
# Usage: desktop/bench/memory.sh [build-dir] [runs] [program]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
program=${3:-$build/vyagent}
dist=$root/portal/dist
standin=$root/testing/standin-node/server.js
chromium=${CHROMIUM:-/usr/bin/chromium}
work=$(mktemp -d /tmp/vy-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside the virtual display. $1: "program" or "chromium"; prints "rss_kib pss_kib".
set -euo pipefail
kind=$1 program=$2 chromium=$3 dist=$4 world=$5 standin=$6 page=$7
tree() {  # the process and all its descendants
  local all=$1 frontier=$1 next
  while [ -n "$frontier" ]; do
    next=$(for p in $frontier; do cat /proc/$p/task/*/children 2>/dev/null; done | tr ' ' '\n' | grep -v '^$' || true)
    [ -n "$next" ] && all="$all $next"
    frontier=$next
  done
  echo $all
}
sum_field() {  # sum of one smaps_rollup field over the tree, in KiB
  local total=0 v
  for p in $(tree "$1"); do
    v=$(awk -v f="$2:" '$1==f {print $2}' /proc/$p/smaps_rollup 2>/dev/null || true)
    total=$((total + ${v:-0}))
  done
  echo $total
}
rm -rf "$world"; mkdir -p "$world"/{home,state,run,config}; chmod 700 "$world/run"
if [ "$kind" = program ]; then
  HOME=$world/home VYAGENT_STATE_DIR=$world/state XDG_RUNTIME_DIR=$world/run XDG_CONFIG_HOME=$world/config \
    VYAGENT_NODE_BIN=$(command -v node) VYAGENT_SERVER_ENTRY=$standin "$program" >/dev/null 2>&1 &
  pid=$!
  roots=$pid
  # The bubble's page is created after the main one and logs its load; wait for it (at most 30 s).
  for _ in $(seq 300); do
    grep -q "bubble page Finished" "$world/state/logs/desktop.log" 2>/dev/null && break
    sleep 0.1
  done
else
  # $page: the console's address and the pid of the stand-in node behind it (console_page.mjs).
  read -r url node_pid <<<"$page"
  "$chromium" --no-sandbox --no-first-run --no-default-browser-check --disable-gpu \
    --user-data-dir="$world/chromium" --app="$url" >/dev/null 2>&1 &
  pid=$!
  roots="$pid $node_pid"
  # No load signal from outside: a fresh profile's console loads within ten seconds even on a busy machine.
  sleep 10
fi
sleep 5
total() { local t=0 r; for r in $roots; do t=$((t + $(sum_field "$r" "$1"))); done; echo $t; }
echo "$(total Rss) $(total Pss)"
left=$(tree $pid)
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
# The next run starts from a clean world: the children (Chromium's helpers, the program's node) end first.
for _ in $(seq 100); do
  alive=0
  for p in $left; do [ -d /proc/$p ] && alive=1; done
  [ $alive = 0 ] && break
  sleep 0.1
done
EOF
chmod +x "$work/measure.sh"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  node '$root/desktop/bench/console_page.mjs' --dist '$dist' --standin '$standin' > $work/page.txt &
  server=\$!
  for _ in \$(seq 300); do [ -s $work/page.txt ] && break; sleep 0.1; done
  for i in \$(seq $runs); do
    $work/measure.sh program '$program' '$chromium' '$dist' $work/world '$standin' ''
    $work/measure.sh chromium '$program' '$chromium' '$dist' $work/world '$standin' \"\$(cat $work/page.txt)\"
  done > $work/all.txt
  kill \$server
"
awk 'NR % 2 == 1' "$work/all.txt" > "$work/program.txt"
awk 'NR % 2 == 0' "$work/all.txt" > "$work/chromium.txt"
p_rss=$(cut -d' ' -f1 "$work/program.txt" | median); p_pss=$(cut -d' ' -f2 "$work/program.txt" | median)
c_rss=$(cut -d' ' -f1 "$work/chromium.txt" | median); c_pss=$(cut -d' ' -f2 "$work/chromium.txt" | median)
awk -v pr="$p_rss" -v pp="$p_pss" -v cr="$c_rss" -v cp="$c_pss" -v n="$runs" 'BEGIN {
  printf "program tree with its node, 5 s after load:  RSS %6.1f MiB  PSS %6.1f MiB (median of %d)\n", pr/1024, pp/1024, n
  printf "Chromium --app tree + its node, same console: RSS %6.1f MiB  PSS %6.1f MiB (median of %d)\n", cr/1024, cp/1024, n
  printf "ratio program/Chromium:        RSS %.2f       PSS %.2f\n", pr/cr, pp/cp
}'
