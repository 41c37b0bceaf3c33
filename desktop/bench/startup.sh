#!/usr/bin/env bash
# Start-up cost of the shell: median time from process start to the main page's load-finished, for the
# program's shell, for a bare WebKitGTK view on the same built files, and for Chromium `--app` on them
# (warm profile, as a user's would be), under one virtual display. The three alternate run by run, so a
# busy machine slows all of them alike.
# Usage: desktop/bench/startup.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
probe=$build/bench/startup_probe
index=$root/portal/dist/index.html
chromium=${CHROMIUM:-/usr/bin/chromium}
work=$(mktemp -d /tmp/vy-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
timer="node --no-warnings --experimental-websocket $root/desktop/bench/chromium_startup.mjs $chromium $index $work/chromium"
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  $timer > /dev/null  # the first run creates the profile
  for i in \$(seq $runs); do
    $probe plain $index >> $work/plain.txt
    $probe shell >> $work/shell.txt
    $timer >> $work/chromium.txt
  done
"
plain=$(median < "$work/plain.txt")
shell=$(median < "$work/shell.txt")
chrome=$(median < "$work/chromium.txt")
echo "bare WebKitGTK view: ${plain} ms (median of $runs)"
echo "Chromium --app:      ${chrome} ms (median of $runs)"
echo "program shell:       ${shell} ms (median of $runs)"
awk -v a="$shell" -v b="$plain" 'BEGIN {printf "ratio shell/bare:    %.2f\n", a/b}'
awk -v a="$shell" -v b="$chrome" 'BEGIN {printf "ratio shell/Chromium: %.2f\n", a/b}'
