#!/usr/bin/env bash
# Start-up cost of the shell: median time from process start to the main page's load-finished, for the
# program's shell and for a bare WebKitGTK view on the same built files, under one virtual display.
# Usage: desktop/bench/startup.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
probe=$build/bench/startup_probe
index=$root/portal/dist/index.html
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
  for i in \$(seq $runs); do $probe plain $index; done > /tmp/vy-startup-plain.txt
  for i in \$(seq $runs); do $probe shell; done > /tmp/vy-startup-shell.txt
"
plain=$(median < /tmp/vy-startup-plain.txt)
shell=$(median < /tmp/vy-startup-shell.txt)
echo "bare WebKitGTK view: ${plain} ms (median of $runs)"
echo "program shell:       ${shell} ms (median of $runs)"
awk -v a="$shell" -v b="$plain" 'BEGIN {printf "ratio shell/bare:    %.2f\n", a/b}'
