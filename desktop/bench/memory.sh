#!/usr/bin/env bash
# Resident memory of the whole process tree 5 s after the page has loaded: the program (main window and
# bubble, in a private world with no local node, so only the shell and its web views count) next to
# Chromium `--app` on the same built web app. Runs alternate between the two; medians are printed.
# RSS counts pages shared between the tree's processes once per process; PSS splits them, so it is the
# fairer sum for a tree of several processes. Both are printed.
# Usage: desktop/bench/memory.sh [build-dir] [runs] [program]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
program=${3:-$build/vyagent}
index=$root/portal/dist/index.html
chromium=${CHROMIUM:-/usr/bin/chromium}
work=$(mktemp -d /tmp/vy-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/measure.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside the virtual display. $1: "program" or "chromium"; prints "rss_kib pss_kib".
set -euo pipefail
kind=$1 program=$2 chromium=$3 index=$4 world=$5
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
    VYAGENT_NODE_BIN=$world/missing/node VYAGENT_SERVER_ENTRY=$world/missing/index.js \
    "$program" >/dev/null 2>&1 &
  pid=$!
  # The bubble's page is created after the main one and logs its load; wait for it (at most 30 s).
  for _ in $(seq 300); do
    grep -q "bubble page Finished" "$world/state/logs/desktop.log" 2>/dev/null && break
    sleep 0.1
  done
else
  "$chromium" --no-sandbox --no-first-run --no-default-browser-check --disable-gpu \
    --user-data-dir="$world/chromium" --app="file://$index" >/dev/null 2>&1 &
  pid=$!
  # No load signal from outside: a file:// app loads well within a second here.
  sleep 1
fi
sleep 5
echo "$(sum_field $pid Rss) $(sum_field $pid Pss)"
kill $pid 2>/dev/null || true
wait $pid 2>/dev/null || true
EOF
chmod +x "$work/measure.sh"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  for i in \$(seq $runs); do
    $work/measure.sh program '$program' '$chromium' '$index' $work/world >> $work/program.txt
    $work/measure.sh chromium '$program' '$chromium' '$index' $work/world >> $work/chromium.txt
  done
"
p_rss=$(cut -d' ' -f1 "$work/program.txt" | median); p_pss=$(cut -d' ' -f2 "$work/program.txt" | median)
c_rss=$(cut -d' ' -f1 "$work/chromium.txt" | median); c_pss=$(cut -d' ' -f2 "$work/chromium.txt" | median)
awk -v pr="$p_rss" -v pp="$p_pss" -v cr="$c_rss" -v cp="$c_pss" -v n="$runs" 'BEGIN {
  printf "program tree, 5 s after load:  RSS %6.1f MiB  PSS %6.1f MiB (median of %d)\n", pr/1024, pp/1024, n
  printf "Chromium --app, same app:      RSS %6.1f MiB  PSS %6.1f MiB (median of %d)\n", cr/1024, cp/1024, n
  printf "ratio program/Chromium:        RSS %.2f       PSS %.2f\n", pr/cr, pp/cp
}'
