#!/usr/bin/env bash
# Figures of the simulator window, measured under a private X server with real
# X input (the smoke test's machinery): frames per second while the tutorial
# is dragged, the time from an input event to the frame showing its effect,
# and CPU use while nothing happens. Reported, never asserted.
#
# usage: bench/window-figures.sh [BUILD_DIR]   (default: build-release)
#   KV_IDLE_SECONDS: how long to watch the idle window (default 10)
#   SDL_RENDER_DRIVER=software: measure SDL's software renderer instead of GL
#
# The window writes a line per wake-up and per frame (KV_WINDOW_STATS); the
# latency of a frame runs from SDL's time stamp on the first input event it
# shows (taken when SDL read the event from X) to the return of
# SDL_RenderPresent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-release}
[[ "$build" = /* ]] || build="$root/$build"
KV_BIN="$build/kelvora"
KV_PROBE=/bin/false
[[ -x "$KV_BIN" ]] || { echo "no $KV_BIN: build it first" >&2; exit 2; }
idle=${KV_IDLE_SECONDS:-10}

# shellcheck source=../tests/window/session.sh
source "$root/tests/window/session.sh"
kv_need Xvfb xdotool awk
KV_TMP=$(mktemp -d)
trap kv_cleanup EXIT
stats="$KV_TMP/stats"
KV_LOG="$KV_TMP/log.jsonl"

kv_start_xvfb
KV_WINDOW_STATS=$stats
kv_start_window --data "$KV_TMP/data" --log "$KV_LOG"
kv_wait_forms "MainForm"
renderer=$(awk '$1 == "renderer" {print $2}' "$KV_INFO")

lines() { wc -l <"$stats"; }

# Frames between two line numbers of the stats: count, frames per second,
# and the latencies of the frames that showed input.
report() {
  local title=$1 from=$2 to=$3
  awk -v from="$from" -v to="$to" -v title="$title" '
    NR > from && NR <= to && $1 == "frame" {
      n++; if (n == 1) first = $2; last = $2
      if ($3 >= 0) lat[m++] = $3
    }
    END {
      if (n < 2) { printf "%-34s too few frames (%d)\n", title, n; exit }
      fps = (n - 1) * 1000.0 / (last - first)
      # insertion sort: a few hundred values at most
      for (i = 1; i < m; i++) { v = lat[i]; for (j = i - 1; j >= 0 && lat[j] > v; j--) lat[j + 1] = lat[j]; lat[j + 1] = v }
      printf "%-34s %4d frames in %5d ms: %6.1f fps; input to frame: median %d ms, 95%% %d ms, max %d ms\n",
             title, n, last - first, fps, lat[int(m / 2)], lat[int(m * 0.95)], lat[m - 1]
    }' "$stats"
}

settle() {
  sleep 0.5
}

kv_tap 127 271
kv_wait_forms "MainForm InfoForm"
settle

echo "window: ${KV_WW}x${KV_WH}, display at scale $KV_SCALE, renderer $renderer"
for pace in 0.008 0.016 0.001; do
  for dir in up down; do
    a=$(lines)
    if [[ $dir == up ]]; then kv_drag 120 390 120 60 120 "$pace"; else kv_drag 120 60 120 390 120 "$pace"; fi
    settle
    report "drag the tutorial ($dir, move every ${pace}s)" "$a" "$(lines)"
  done
done

a=$(lines)
for i in 1 2 3 4 5 6 7; do
  if ((i % 2)); then kv_tap 31 37; else kv_tap 127 271; fi
  settle
done
report "taps: back, Tutorial, ... (7)" "$a" "$(lines)"

# Idle: the home screen with nothing to do. CPU time of the window's process
# from /proc, and how often it woke.
on_home() { [[ "$(kv_forms)" == *MainForm ]]; }
kv_wait 30 "home screen" on_home
sleep 2
# The whole process, and its main thread alone (the others are SDL's audio
# thread feeding the output device and the GL driver's).
cpu() { awk '{print $14 + $15}' "/proc/$KV_PID/stat"; }
main_cpu() { awk '{print $14 + $15}' "/proc/$KV_PID/task/$KV_PID/stat"; }
c0=$(cpu)
m0=$(main_cpu)
w0=$(grep -c '^wake' "$stats" || true)
f0=$(grep -c '^frame' "$stats" || true)
sleep "$idle"
c1=$(cpu)
m1=$(main_cpu)
w1=$(grep -c '^wake' "$stats" || true)
f1=$(grep -c '^frame' "$stats" || true)
hz=$(getconf CLK_TCK)
awk -v c=$((c1 - c0)) -v m=$((m1 - m0)) -v hz="$hz" -v s="$idle" -v w=$((w1 - w0)) -v f=$((f1 - f0)) 'BEGIN {
  printf "%-34s CPU %.2f%% (main thread %.2f%%) over %d s; %d wake-ups, %d frames\n", "idle on the home screen",
         100.0 * c / hz / s, 100.0 * m / hz / s, s, w, f }'

kv_close
