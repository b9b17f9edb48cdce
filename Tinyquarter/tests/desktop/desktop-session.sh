# Sourced by the desktop tests: a private home, an X server of its own, a session bus and
# openbox, all stopped and removed on exit. Expects $xvfb, $dbus and $openbox (and takes the
# screen's size from $screen_size, 1280x1024 unless set); sets $work, $pids,
# DISPLAY, DBUS_SESSION_BUS_ADDRESS and the XDG variables, and defines `fail`, `wait_until`,
# `restart_display` and, given $xdotool, `find_window` and `wait_until_at_rest`; given $import,
# `office_shows_sessions`, `window_changed` and `shows_step`.
work=$(mktemp -d /tmp/glim-desktop.XXXXXX)
pids=()
# A child that outlives its SIGTERM by 5 s is killed, so a hung program fails the run, never hangs it.
all_ended() {
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && return 1; done
  return 0
}
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  local patience=5
  wait_until all_ended || true
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && { echo "pid $pid outlived SIGTERM; killed" >&2; kill -KILL "$pid" 2>/dev/null || true; }
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# How long a test waits for what the program promises to show or do (a window that must appear,
# the effect of a key): a loaded machine running a sanitizer build may need most of it.
patience=60
# Runs the command every 0.1 s until it succeeds, for $patience seconds at most (a fraction too,
# where a behaviour's own bound is under a second).
wait_until() {
  local deadline
  deadline=$((${EPOCHREALTIME/[.,]/} + $(awk -v p="$patience" 'BEGIN { printf "%d", p * 1000000 }')))
  until "$@"; do
    [ "${EPOCHREALTIME/[.,]/}" -ge "$deadline" ] && return 1
    # Between tries.
    sleep 0.1
  done
}
# The same for 10 s, where a missing effect means an attempt to be made again.
briefly() {
  local patience=10
  wait_until "$@"
}
# Until window $1 is in the same place at the same size for half a second of reads, as a window
# the program places and sizes after a change is once it has come to rest; within the patience.
window_at_rest() {
  local place
  place=$("$xdotool" getwindowgeometry --shell "$1" 2>/dev/null) || return 1
  if [ "$place" = "${rest_place:-}" ]; then rest_reads=$((rest_reads + 1)); else rest_place=$place rest_reads=0; fi
  [ "$rest_reads" -ge 5 ]
}
wait_until_at_rest() {
  rest_place= rest_reads=0
  wait_until window_at_rest "$1"
}
window_named() {
  found=$("$xdotool" search --name "$1" 2>/dev/null | head -n1 || true)
  [ -n "$found" ]
}
# The first window whose name matches $1, within the patience.
find_window() {
  wait_until window_named "$1" || return 1
  echo "$found"
}
# bar_shows_sessions <window> <top of the bar's row in it>: whether the bar along the office's top
# shows the simulation's sessions, which bring their first requests with them: past its grip, its
# row is no longer one flat colour. Needs $import.
bar_shows_sessions() {
  [ "$("$import" -window "$1" -crop "440x28+40+$2" -format '%[fx:standard_deviation>0.02]' info: 2>/dev/null)" = 1 ]
}
# The same for the office window $office, whose bar lies under its menu.
office_shows_sessions() { bar_shows_sessions "$office" 26; }
# window_changed <window> <earlier picture of it> <fraction in percent>: whether more than that
# share of the window's pixels now differ from the picture, as a view that opened or closed in it
# makes them, where its animations alone change a few. Needs $import, and compare on the PATH.
window_changed() {
  "$import" -window "$1" "$work/now.png" 2>/dev/null || return 1
  local differing total
  differing=$(compare -metric AE "$2" "$work/now.png" null: 2>&1 || true)
  total=$(identify -format '%[fx:w*h]' "$work/now.png")
  # A count of a million or more is written as 1.2e+06.
  awk -v differing="${differing%% *}" -v total="$total" -v share="$3" 'BEGIN { exit !(differing * 100 > share * total) }'
}
# shows_step <first-run window> <step>: whether the row of dots under its footer, which tells where
# each page stands of five, has that one long; a page turned by a key is in once it does. The row
# lies centred 22 px above the window's bottom. Needs $import.
shows_step() {
  "$import" -window "$1" "$work/steps.png" 2>/dev/null || return 1
  convert "$work/steps.png" -gravity south -crop 100x1+0+21 +repage txt:- 2>/dev/null | awk -v step="$2" '
    NR == 1 { next }
    NR == 2 { background = $3 }
    $3 == background { dot = 0; next }
    !dot { dot = 1; dots++; length_ = 0 }
    { if (++length_ >= 16) long = dots }
    END { exit long != step }'
}
# The screen as the failure left it goes beside the test's screenshots, given $import and $shots.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${import:-}" ] && [ -n "${shots:-}" ] && [ -n "${DISPLAY:-}" ]; then
    "$import" -window root "$shots/failed-$(basename "$0" .sh).png" 2>/dev/null &&
      echo "the screen at the failure: $shots/failed-$(basename "$0" .sh).png" >&2
  fi
  for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

mkdir -p "$work/home" "$work/config" "$work/state" "$work/cache" "$work/runtime" "$shots"
chmod 700 "$work/runtime"
# First run done: these tests start at the office. The first-run test removes the marker.
mkdir -p "$work/config/glimagents" "$work/config/glimagents-local"
: >"$work/config/glimagents/first-run-complete"
: >"$work/config/glimagents-local/first-run-complete"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime ASAN_OPTIONS=detect_leaks=0
unset GLIMAGENTS_CONFIG GLIMAGENTS_STATE_DIR QT_QPA_PLATFORM

# start_display <size>: an X server of that size ("1366x768") with openbox on it; sets DISPLAY
# and $display_pids.
start_display() {
  exec 3>"$work/display"
  "$xvfb" -displayfd 3 -screen 0 "$1x24" -nolisten tcp >>"$work/xvfb.log" 2>&1 &
  pids+=($!)
  display_pids=($!)
  wait_until test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -n1 "$work/display")
  # Under a full parallel run the server can name its display before it answers there, and an
  # openbox started then gives up at once: wait for both, or fail saying which.
  answers() { xprop -root >/dev/null 2>&1; }
  wait_until answers || fail "Xvfb on $DISPLAY does not answer"
  window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  for _ in 1 2 3; do
    "$openbox" >>"$work/openbox.log" 2>&1 &
    pids+=($!)
    display_pids+=($!)
    # Until it takes the screen or gives up at once, as one started too early does.
    manager_settled() { window_manager_running || ! kill -0 "${pids[-1]}" 2>/dev/null; }
    wait_until manager_settled
    window_manager_running && break
  done
  window_manager_running || fail "openbox did not take the screen"
}
# restart_display <size>: the X server and openbox ended and started again at that size, as a
# screen changes between two sessions; the programs on the old server must have ended.
restart_display() {
  local pid
  for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${display_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  start_display "$1"
}

"$dbus" --config-file="$(dirname "${BASH_SOURCE[0]}")/../../../GlimTesting/private-session-bus.conf" --nofork --print-address=1 >"$work/bus" 2>"$work/dbus.log" &
pids+=($!)
wait_until test -s "$work/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
start_display "${screen_size:-1280x1024}"

# start_dunst <dunst> <dunstctl> <global settings...>: dunst on the private bus with the given
# [global] lines and no notification ever timing out; returns once it answers.
start_dunst() {
  local dunst=$1 dunstctl=$2
  shift 2
  { echo "[global]"; printf '%s\n' "$@"
    for urgency in low normal critical; do printf '[urgency_%s]\ntimeout = 0\n' "$urgency"; done; } >"$work/dunstrc"
  "$dunst" -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
  pids+=($!)
  dunst_answers() { "$dunstctl" count displayed >/dev/null 2>&1; }
  wait_until dunst_answers || fail "dunst did not start"
}

# open_simulated_hud <glimagents> [simulation arguments...]: the simulation started, its first
# requests come, and the HUD shown by Ctrl+Alt+Space holding the keyboard; sets $office and $hud
# to their windows.
open_simulated_hud() {
  "$1" --simulate "${@:2}" >"$work/simulate.log" 2>&1 &
  pids+=($!)
  office=$(find_window '^Glimagents Office$') || fail "no simulated office window within $patience s"
  wait_until office_shows_sessions || fail "the office showed no session within $patience s"
  "$xdotool" key ctrl+alt+space
  hud=
  another_has_keyboard() {
    local active
    active=$("$xdotool" getactivewindow 2>/dev/null || true)
    [ -n "$active" ] && [ "$active" != "$office" ] && hud=$active
  }
  wait_until another_has_keyboard || fail "Ctrl+Alt+Space showed no window that took the keyboard"
  [ "$("$xdotool" getwindowname "$hud")" = "Glimagents HUD" ] || fail "the window that took the keyboard is not the HUD"
  # A loaded window manager may hand the keyboard back to the office a moment later, which puts
  # the HUD away: the hot key brings it back, twice at most. Each second after a showing is the
  # moment in which that happens, if it does.
  sleep 1
  hud_has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$hud" ]; }
  for _ in 1 2; do
    hud_has_keyboard && break
    "$xdotool" key ctrl+alt+space
    briefly hud_has_keyboard
    # The same moment after this showing.
    sleep 1
  done
  hud_has_keyboard || fail "the HUD lost the keyboard and its hot key did not bring it back"
}
