#!/usr/bin/env bash
# Figures of the simulator window, measured under a private X server with real
# X input (the smoke test's machinery): frames per second while the tutorial
# is dragged, the time from an input event to the frame showing its effect,
# CPU use and wake-ups while nothing happens on the home screen, and while
# guard mode is armed (the black screen). Reported, never asserted.
#
# usage: bench/window-figures.sh [BUILD_DIR]   (default: build-release)
#   KV_IDLE_SECONDS: how long to watch the idle and the armed window (default 10)
#   SDL_RENDER_DRIVER=software: measure SDL's software renderer instead of GL
#   KV_SOUND=dummy: SDL's dummy sound driver even where PulseAudio can start
#
# The window writes a line per wake-up and per frame (KV_WINDOW_STATS); the
# latency of a frame runs from SDL's time stamp on the first input event it
# shows (taken when SDL read the event from X) to the return of
# SDL_RenderPresent. A wake-up is a context switch of any of the process's
# threads (/proc/PID/task/*/status), which is what costs a phone's battery.
# The sound goes to a private PulseAudio server with a null sink when one can
# be started (as on a phone, a stream keeps it running), else to SDL's dummy
# driver.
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

# A PIN and contacts, so that guard mode can be armed later.
sed '/^shot 28-home-ready.png/q' "$root/examples/walkthrough.kvs" >"$KV_TMP/setup.kvs"
"$KV_BIN" --headless --script "$KV_TMP/setup.kvs" --data "$KV_TMP/data" --contacts "$root/examples/contacts.vcf" \
  --shots "$KV_TMP/setup-shots" >/dev/null

kv_start_xvfb
audio="SDL's dummy driver"
if [[ "${KV_SOUND:-}" != dummy ]] && kv_start_pulse; then audio="a private PulseAudio server (null sink)"; fi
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

echo "window: ${KV_WW}x${KV_WH}, display at scale $KV_SCALE, renderer $renderer; sound to $audio"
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

# Idle: the home screen with nothing to do, then guard mode armed. CPU time
# of the window's process from /proc, how often its threads woke, and how
# often the window's own loop woke.
on_home() { [[ "$(kv_forms)" == *MainForm ]]; }
kv_wait 30 "home screen" on_home
sleep 2
# The whole process, and its main thread alone (the others are SDL's sound
# thread while a sound plays, and the GL driver's).
cpu() { awk '{print $14 + $15}' "/proc/$KV_PID/stat"; }
main_cpu() { awk '{print $14 + $15}' "/proc/$KV_PID/task/$KV_PID/stat"; }
switches() { cat /proc/"$KV_PID"/task/*/status 2>/dev/null | awk '/_ctxt_switches:/ {n += $2} END {print n + 0}'; }
threads() { ls /proc/"$KV_PID"/task | wc -l; }
watch_window() {
  local title=$1 c0 m0 s0 w0 f0 c1 m1 s1 w1 f1 hz
  c0=$(cpu) m0=$(main_cpu) s0=$(switches)
  w0=$(grep -c '^wake' "$stats" || true)
  f0=$(grep -c '^frame' "$stats" || true)
  sleep "$idle"
  c1=$(cpu) m1=$(main_cpu) s1=$(switches)
  w1=$(grep -c '^wake' "$stats" || true)
  f1=$(grep -c '^frame' "$stats" || true)
  hz=$(getconf CLK_TCK)
  awk -v t="$title" -v c=$((c1 - c0)) -v m=$((m1 - m0)) -v hz="$hz" -v s="$idle" -v x=$((s1 - s0)) \
      -v w=$((w1 - w0)) -v f=$((f1 - f0)) -v n="$(threads)" 'BEGIN {
    printf "%-34s CPU %.2f%% (main thread %.2f%%) over %d s; %.1f wake-ups a second (%d threads), loop %d, %d frames\n",
           t, 100.0 * c / hz / s, 100.0 * m / hz / s, s, x / s, n, w, f }'
}
watch_window "idle on the home screen"

# Start, the PIN of the walkthrough, the notice's OK, then on: after the
# five-second countdown the black screen covers the display.
kv_tap 120 130
pin_shown() { [[ "$(kv_forms)" == *ConfirmPasswordForm ]]; }
kv_wait 30 "PIN screen" pin_shown
for key in "64 190" "119 190" "174 190" "64 236"; do
  # shellcheck disable=SC2086
  kv_tap $key
  sleep 0.2
done
guard_shown() { [[ "$(kv_forms)" == *GuardStartForm ]]; }
kv_wait 30 "guard screen" guard_shown
sleep 0.5
kv_tap 120 273
sleep 0.5
kv_tap 72 335
armed() { [[ "$(kv_forms)" == *BlackScreenForm ]]; }
kv_wait 30 "black screen" armed
sleep 2
watch_window "armed (the black screen)"

kv_close
