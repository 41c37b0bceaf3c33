#!/usr/bin/env bash
# Start-up of the whole program to its MAIN page's load-finished against a bare WebKitGTK view and Chromium
# `--app` on the same built files over http, and its time to the node's answer against the stand-in node's
# own start: whole processes in alternating rounds under one virtual display, each comparison printed as
# its paired ratio (min/median/max). See startup_paired.mjs.
# Usage: desktop/bench/startup.sh [build-dir] [rounds] [earlier-vyagent]
#   earlier-vyagent: another build of the program (e.g. the one before a change), paired with this one too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-7}
old=${3:-}
# Under a session bus, as every desktop has one: without it each program that talks to the bus (the tray
# does) first spends a tenth of a second and more looking for one.
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
  node --no-warnings --experimental-websocket "$root/desktop/bench/startup_paired.mjs" \
  --program "$build/vyagent" --probe "$build/bench/startup_probe" --dist "$root/portal/dist" \
  --standin "$root/testing/standin-node/server.js" --chromium "${CHROMIUM:-/usr/bin/chromium}" --rounds "$rounds" \
  ${old:+--old "$(realpath "$old")"}
