#!/usr/bin/env bash
# Reference figure for the catalogue benchmark: `brotli -d` decoding the largest built web file, in MB/s
# (process start included, averaged over many runs). Compare with BM_CatalogueGetLargest of vy_bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-50}
largest=$(find "$root/portal/dist" -type f -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
brotli -q 11 -c "$largest" > "$tmp/file.br"
size=$(stat -c %s "$largest")
start=$(date +%s%N)
for _ in $(seq "$runs"); do brotli -d -c "$tmp/file.br" > /dev/null; done
end=$(date +%s%N)
awk -v s="$size" -v n="$runs" -v ns=$((end - start)) -v f="${largest#$root/}" \
  'BEGIN {printf "brotli -d on %s (%d B): %.1f MB/s (%.2f ms per run)\n", f, s, s*n/(ns/1e9)/1e6, ns/1e6/n}'
