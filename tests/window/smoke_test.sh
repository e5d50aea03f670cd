#!/usr/bin/env bash
# The window device as a person meets it: a real window on a private X
# server, clicked with real X pointer events. It opens the tutorial from the
# home screen and goes back, then checks the forms in the event log, the
# picture of the window (the display as the headless device draws the same
# steps, a drawn side panel, the F12 picture equal to what the X server shows),
# the window's class (its desktop entry's) and a clean end on Ctrl+Q.
#
# usage: smoke_test.sh KELVORA WINDOW_PROBE [--picture OUT.png]
#   --picture: also save a picture of the tutorial in the window (docs/window.png)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
KV_BIN=$1
KV_PROBE=$2
picture=
if [[ "${3:-}" == --picture ]]; then picture=$(realpath -m "${4:?--picture needs a file}"); fi

# shellcheck source=session.sh
source "$here/session.sh"
kv_need Xvfb xdotool
KV_TMP=$(mktemp -d)
trap kv_cleanup EXIT

kv_sanitizers

clock="2026-12-21 09:30"
KV_LOG="$KV_TMP/log.jsonl"
# The window composes at 2 display pixels per application pixel unless told
# otherwise: the headless device draws the same at --scale 2.
kv_reference_home "$clock" 2

kv_start_xvfb
kv_start_window --data "$KV_TMP/data" --clock "$clock" --log "$KV_LOG"
kv_wait_forms "MainForm"
[[ "$KV_DRAWN" == 2 ]] || kv_fail "the window composes at scale $KV_DRAWN, not 2"

# The desktop matches the window to its entry (org.kelvora.Kelvora.desktop)
# by the window's class.
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$here/../../packaging/org.kelvora.Kelvora.desktop")
[[ "$desktop_class" == org.kelvora.Kelvora ]] || kv_fail "the desktop entry's StartupWMClass is \"$desktop_class\""
"$KV_PROBE" class "$KV_WID" "$desktop_class" >"$KV_TMP/why" || kv_fail "the window's class is not its desktop entry's"

kv_tap 127 271 # "Tutorial": (92, 261, 70, 20)
kv_wait_forms "MainForm InfoForm"
kv_tap 31 37 # the back button: (5, 24, 53, 27)
kv_wait_forms "MainForm InfoForm MainForm"

# What the X server shows: the home screen again, pixel for pixel as the
# headless device draws it at the same scale.
# The window draws a moment after the log line, so look until it does.
shows_home() {
  "$KV_PROBE" grab "$KV_WID" "$KV_TMP/x.png" &&
    "$KV_PROBE" match "$KV_TMP/x.png" "$KV_TMP/ref/home.png" "$KV_DX" "$KV_DY" $((KV_SCALE / KV_DRAWN)) >"$KV_TMP/why"
}
kv_wait 30 "home screen in the window" shows_home
rm -f "$KV_TMP/why"
read -r px py pw ph <<<"$KV_PANEL"
"$KV_PROBE" varied "$KV_TMP/x.png" "$px" "$py" "$pw" "$ph" 8 || kv_fail "the side panel is not drawn"

kv_f12 "$KV_TMP/f12-copy.png"
"$KV_PROBE" same "$KV_TMP/f12-copy.png" "$KV_TMP/x.png" || kv_fail "the F12 picture is not what the window shows"

if [[ -n "$picture" ]]; then
  kv_tap 127 271
  kv_wait_forms "MainForm InfoForm MainForm InfoForm"
  kv_drag 120 360 120 160 25 0.01
  kv_f12 "$picture"
  echo "window picture: $picture"
fi

kv_close
((KV_STATUS == 0)) || kv_fail "the window exited with status $KV_STATUS"
last=$(tail -n1 "$KV_LOG")
[[ "$last" == *'"ev":"exit","code":0}' ]] || kv_fail "the log does not end with a clean exit: $last"
if [[ -z "$picture" ]]; then
  [[ "$(kv_forms)" == "MainForm InfoForm MainForm" ]] || kv_fail "forms after closing: $(kv_forms)"
fi
echo "window smoke test passed (display at $KV_DX,$KV_DY scale $KV_SCALE in a ${KV_WW}x${KV_WH} window)"
