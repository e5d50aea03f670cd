#!/usr/bin/env bash
# The phone device's window as a person meets it on a phone's screen, here a
# private X server with no system services at all (no logind, no ModemManager,
# no session bus, no sound server) and an IIO accelerometer in a temporary
# folder: it shows the display alone, composed at the largest scale that fits
# the screen and centred on black; taps land on the display pixel under them;
# it says that no modem answers; it ends cleanly on Ctrl+Q.
#
# usage: phone_test.sh KELVORA WINDOW_PROBE [SCREEN_WxH SCALE]
#   the screen (default 1280x1024) and the display scale that fits it (2)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
KV_BIN=$1
KV_PROBE=$2
screen=${3:-1280x1024}
scale=${4:-2}
screen_w=${screen%x*}
screen_h=${screen#*x}

# shellcheck source=session.sh
source "$here/session.sh"
kv_need Xvfb xdotool
KV_TMP=$(mktemp -d)
trap kv_cleanup EXIT

kv_sanitizers

# Every bus and server the phone backends would ask is a socket that does
# not exist.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$KV_TMP/no-system-bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$KV_TMP/no-session-bus"
export PULSE_SERVER="unix:$KV_TMP/no-sound-server"
export XDG_DATA_HOME="$KV_TMP/xdg-data"
export XDG_RUNTIME_DIR="$KV_TMP/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A phone lying flat.
sensor="$KV_TMP/sys/bus/iio/devices/iio:device0"
mkdir -p "$sensor"
echo accel-test >"$sensor/name"
echo 0 >"$sensor/in_accel_x_raw"
echo 0 >"$sensor/in_accel_y_raw"
echo 16384 >"$sensor/in_accel_z_raw"
echo 0.000598 >"$sensor/in_accel_scale"

clock="2026-12-21 09:30"
KV_LOG="$KV_TMP/log.jsonl"
kv_reference_home "$clock" "$scale"

kv_start_xvfb "$screen"
kv_start_window --device phone --accel "iio:$KV_TMP/sys" --data "$KV_TMP/data" --clock "$clock" --log "$KV_LOG"
kv_wait_forms "MainForm"

read -r _ dx dy dw dh < <(grep '^display ' "$KV_INFO")
grep -qx 'fullscreen 1' "$KV_INFO" || kv_fail "the window is not full screen: $(cat "$KV_INFO")"
eval "$(xdotool getwindowgeometry --shell "$KV_WID")"
[[ "$WIDTH $HEIGHT" == "$screen_w $screen_h" ]] || kv_fail "the window is ${WIDTH}x${HEIGHT}, not the screen's $screen"
# Composed at the scale, shown a screen pixel per frame pixel, centred.
want="$(((screen_w - 240 * scale) / 2)) $(((screen_h - 400 * scale) / 2)) $((240 * scale)) $((400 * scale))"
[[ "$dx $dy $dw $dh" == "$want" ]] || kv_fail "the display is at ($dx, $dy, $dw, $dh), not ($want)"
grep -qx "display_scale $scale" "$KV_INFO" || kv_fail "the display is not composed at scale $scale: $(cat "$KV_INFO")"

# A tap at the centre of display pixel (X, Y).
phone_tap() {
  xdotool mousemove --window "$KV_WID" $((dx + (2 * $1 + 1) * dw / 480)) $((dy + (2 * $2 + 1) * dh / 800)) click 1
}
phone_tap 127 271 # "Tutorial": (92, 261, 70, 20)
kv_wait_forms "MainForm InfoForm"
phone_tap 31 37 # the back button: (5, 24, 53, 27)
kv_wait_forms "MainForm InfoForm MainForm"
# The bars are no part of the display: a tap there goes nowhere.
if ((dx > 0)); then
  xdotool mousemove --window "$KV_WID" $((dx / 2)) 500 click 1 mousemove --window "$KV_WID" $((screen_w - dx / 2)) 900 click 1
else
  xdotool mousemove --window "$KV_WID" 100 $((dy / 2)) click 1 mousemove --window "$KV_WID" 600 $((screen_h - dy / 2)) click 1
fi

shows_home() {
  "$KV_PROBE" grab "$KV_WID" "$KV_TMP/x.png" &&
    "$KV_PROBE" fill "$KV_TMP/x.png" "$KV_TMP/ref/home.png" "$dx" "$dy" "$dw" "$dh" >"$KV_TMP/why"
}
kv_wait 30 "home screen filling the window" shows_home
rm -f "$KV_TMP/why"

kv_close
((KV_STATUS == 0)) || kv_fail "the window exited with status $KV_STATUS"
[[ "$(kv_forms)" == "MainForm InfoForm MainForm" ]] || kv_fail "forms after closing: $(kv_forms)"
grep -q '"ev":"accel","path":"[^"]*iio:device0","name":"accel-test"' "$KV_LOG" ||
  kv_fail "the log does not name the IIO accelerometer"
# No modem answers: it starts anyway and says so, on stderr and in the log.
grep -q '^kelvora: SMS through ModemManager: no system bus' "$KV_TMP/window.out" ||
  kv_fail "nothing says that no modem answers"
grep -q '"ev":"sms_modem","modem":"","problem":"no system bus' "$KV_LOG" ||
  kv_fail "the log does not say that no modem answers"
last=$(tail -n1 "$KV_LOG")
[[ "$last" == *'"ev":"exit","code":0}' ]] || kv_fail "the log does not end with a clean exit: $last"
echo "phone window test passed (display at $dx,$dy ${dw}x$dh on a ${WIDTH}x$HEIGHT screen)"
