# Driving the simulator window the way a person does, under a private X
# server: real X pointer and key events (xdotool), pictures taken from the X
# server. Sourced by the smoke test and by bench/window-figures.sh.
#
# The caller sets KV_BIN (the kelvora executable), KV_PROBE (window_probe) and
# KV_TMP (a scratch folder, removed by kv_cleanup).

kv_fail() {
  echo "FAIL: $*" >&2
  if [[ -n "${KV_TMP:-}" && -s "$KV_TMP/why" ]]; then cat "$KV_TMP/why" >&2; fi
  if [[ -n "${KV_TMP:-}" && -s "$KV_TMP/window.out" ]]; then
    echo "--- the window's output:" >&2
    cat "$KV_TMP/window.out" >&2
  fi
  if [[ -n "${KV_LOG:-}" && -s "$KV_LOG" ]]; then
    echo "--- the event log:" >&2
    cat "$KV_LOG" >&2
  fi
  exit 1
}

# Under the sanitizers the window draws with SDL's own software renderer:
# Mesa's GL keeps its one-time set-up until exit (reported as leaks) and its
# compiled shaders defeat the leak checker's stack walks. The pixels are the
# same; other builds test the default (GL) renderer. SDL's session bus
# connection is kept until exit by design: lsan.supp.
kv_sanitizers() {
  if [[ "$(ldd "$KV_BIN")" == *libasan* ]]; then
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  fi
  local supp="$KV_TMP/lsan.supp"
  cp "$(dirname "${BASH_SOURCE[0]}")/lsan.supp" "$supp"
  if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]*) && -r "${BASH_REMATCH[1]}" ]]; then
    cat "${BASH_REMATCH[1]}" >>"$supp"
  fi
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"
}

kv_need() {
  local t
  for t in "$@"; do
    command -v "$t" >/dev/null || kv_fail "$t is missing (scripts/install-deps installs it)"
  done
}

# kv_wait SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; gives up
# after SECONDS (a limit for a hang, generous for sanitizer builds).
kv_wait() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    if [[ -n "${KV_PID:-}" ]] && ! kv_alive; then
      kv_fail "the window ended while waiting for $what"
    fi
    ((SECONDS < end)) || kv_fail "no $what after ${limit} s"
    sleep 0.1
  done
}

# Whether the window's process runs (an ended child stays a zombie until
# waited for, and kill -0 still finds it).
kv_alive() {
  local stat
  stat=$(cat "/proc/${1:-$KV_PID}/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

kv_cleanup() {
  if [[ -n "${KV_PID:-}" ]] && kv_alive; then kill "$KV_PID" 2>/dev/null || true; fi
  if [[ -n "${KV_PULSE_PID:-}" ]]; then kill "$KV_PULSE_PID" 2>/dev/null || true; fi
  if [[ -n "${KV_XVFB_PID:-}" ]]; then kill "$KV_XVFB_PID" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  [[ -n "${KV_TMP:-}" && -d "$KV_TMP" ]] && rm -rf "$KV_TMP"
  return 0
}

# kv_reference_home CLOCK SCALE: $KV_TMP/ref/home.png, the display as both
# window tests must show it at the end (Tutorial, then back), drawn by the
# headless device at that display scale.
kv_reference_home() {
  mkdir -p "$KV_TMP/ref"
  printf 'tap 127 271\nwait 300\ntap 31 37\nwait 300\nshot home.png\n' >"$KV_TMP/ref/steps.kvs"
  "$KV_BIN" --headless --script "$KV_TMP/ref/steps.kvs" --data "$KV_TMP/ref/data" --clock "$1" --scale "$2" \
    --shots "$KV_TMP/ref" >/dev/null || kv_fail "the headless reference run failed"
}

# kv_start_xvfb [WxH]: a private X server on the first free display, its
# screen 1280x1024 unless given; exports DISPLAY.
kv_start_xvfb() {
  local out="$KV_TMP/xvfb.display"
  : >"$out"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp 3>"$out" >"$KV_TMP/xvfb.log" 2>&1 &
  KV_XVFB_PID=$!
  kv_wait 30 "X server" test -s "$out"
  DISPLAY=":$(head -n1 "$out")"
  export DISPLAY
}

# kv_start_pulse: a private PulseAudio server with a null sink in $KV_TMP,
# never the machine's own: the window started afterwards plays into it.
# False (and nothing changed) when there is no pulseaudio to start.
kv_start_pulse() {
  command -v pulseaudio >/dev/null || return 1
  local dir="$KV_TMP/pulse"
  mkdir -p "$dir/runtime" && chmod 700 "$dir/runtime"
  printf 'load-module module-null-sink sink_name=kelvora_null\nload-module module-native-protocol-unix auth-anonymous=1 socket=%s\nset-default-sink kelvora_null\n' \
    "$dir/native" >"$dir/default.pa"
  printf 'autospawn = no\n' >"$dir/client.conf"
  env HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelvora DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/kelvora \
    pulseaudio --daemonize=no -n -F "$dir/default.pa" --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    </dev/null >"$dir/log" 2>&1 &
  KV_PULSE_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -S "$dir/native" ]] && break
    sleep 0.1
  done
  if [[ ! -S "$dir/native" ]]; then
    kill "$KV_PULSE_PID" 2>/dev/null || true
    KV_PULSE_PID=
    return 1
  fi
  export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
  KV_AUDIODRIVER=pulseaudio
}

kv_find_window() {
  KV_WID=$(xdotool search --onlyvisible --name '^Kelvora$' 2>/dev/null | head -n1) || true
  [[ -n "$KV_WID" && -s "$KV_INFO" ]]
}

# kv_start_window ARGS...: runs kelvora in a window at scale 2 (or
# KV_WINDOW_SCALE) with silent audio (or KV_AUDIODRIVER's), and its statistics in KV_WINDOW_STATS
# when set; waits for it to show and gives it the keyboard. Sets KV_PID, KV_WID
# and the layout: KV_DX KV_DY (the display's top-left corner in the window),
# KV_SCALE, KV_DRAWN (the display scale frames are composed at), KV_WW KV_WH (the
# window), KV_PANEL (x y w h).
kv_start_window() {
  KV_INFO="$KV_TMP/window.info"
  rm -f "$KV_INFO" "$KV_TMP/f12.png"
  env SDL_AUDIODRIVER="${KV_AUDIODRIVER:-dummy}" KV_WINDOW_SCALE="${KV_WINDOW_SCALE:-2}" KV_WINDOW_INFO="$KV_INFO" \
    KV_WINDOW_SHOT="$KV_TMP/f12.png" KV_WINDOW_STATS="${KV_WINDOW_STATS:-}" "$KV_BIN" "$@" >"$KV_TMP/window.out" 2>&1 &
  KV_PID=$!
  kv_wait 60 "window" kv_find_window
  local key a b c d
  while read -r key a b c d; do
    case $key in
      window) KV_WW=$a KV_WH=$b ;;
      scale) KV_SCALE=$a ;;
      display_scale) KV_DRAWN=$a ;;
      display) KV_DX=$a KV_DY=$b ;;
      panel) KV_PANEL="$a $b $c $d" ;;
    esac
  done <"$KV_INFO"
  xdotool windowfocus --sync "$KV_WID"
}

# The window point at the centre of display pixel (X, Y).
kv_point() {
  echo "$((KV_DX + $1 * KV_SCALE + KV_SCALE / 2)) $((KV_DY + $2 * KV_SCALE + KV_SCALE / 2))"
}

# kv_tap X Y: a click on display pixel (X, Y).
kv_tap() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$KV_WID" $(kv_point "$1" "$2") click 1
}

# kv_drag X1 Y1 X2 Y2 STEPS PAUSE: the finger down at the first display pixel,
# STEPS moves PAUSE seconds apart, up at the second. One xdotool run, so the
# moves come at the pace asked for.
kv_drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 steps=$5 pause=$6 i
  # shellcheck disable=SC2046
  local cmd=(mousemove --window "$KV_WID" $(kv_point "$x1" "$y1") mousedown 1)
  for ((i = 1; i <= steps; i++)); do
    # shellcheck disable=SC2046
    cmd+=(sleep "$pause" mousemove --window "$KV_WID" $(kv_point $((x1 + (x2 - x1) * i / steps)) $((y1 + (y2 - y1) * i / steps))))
  done
  cmd+=(mouseup 1)
  xdotool "${cmd[@]}"
}

# The forms made current so far, in order, from the event log KV_LOG.
kv_forms() {
  { grep -o '"ev":"form","name":"[^"]*"' "$KV_LOG" 2>/dev/null || true; } | sed 's/.*"name":"\([^"]*\)"/\1/' | paste -sd' ' -
}

kv_forms_are() { [[ "$(kv_forms)" == "$1" ]]; }

kv_wait_forms() { kv_wait 30 "forms \"$1\" in the event log (have \"$(kv_forms)\")" kv_forms_are "$1"; }

# kv_f12 OUT.png: the window's own picture of itself (its F12 key).
kv_f12() {
  local before
  before=$(grep -c "picture of the window" "$KV_TMP/window.out" || true)
  xdotool key F12
  kv_wait 30 "picture after F12" kv_pictures_more_than "$before"
  cp "$KV_TMP/f12.png" "$1"
}

kv_pictures_more_than() { (($(grep -c "picture of the window" "$KV_TMP/window.out" || true) > $1)); }

# kv_close: Ctrl+Q, as a person ends the session; sets KV_STATUS.
kv_close() {
  xdotool key ctrl+q
  local pid=$KV_PID
  KV_PID=
  kv_wait 60 "end of the window after Ctrl+Q" kv_ended "$pid"
  KV_STATUS=0
  wait "$pid" || KV_STATUS=$?
}

kv_ended() { ! kv_alive "$1"; }
