#!/usr/bin/env bash
# The program on a real X server with a window manager: without a tray the office window, a second
# launch and SIGTERM; with a tray the simulation in the floating bar over the office. Screenshots
# are for a person to look at.
# Usage: office-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <convert> <compare> <dbus-daemon> <trayer>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 convert=$7 compare=$8 dbus=$9 trayer=${10}

source "$(dirname "$0")/desktop-session.sh"

lock=$XDG_RUNTIME_DIR/org.glimagents.agent-session.lock
office_exists() {
  window=$("$xdotool" search --name '^Glimagents Office$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ]
}
wait_for_office() {
  wait_until office_exists
}
shoot() { "$import" -window "$1" "$2"; }
colours() { "$convert" "$1" -format %k info:; }
# The share of the most common colour, in per cent.
dominant() { "$convert" "$1" -format %c histogram:info:- | awk -v all="$2" '
  { count = $1; sub(":", "", count); if (count > best) best = count } END { printf "%d", best * 100 / all }'; }

# 1. No arguments: the office appears, and without a tray the window carries the menu.
"$program" >"$work/first.log" 2>&1 &
first=$!
pids+=($first)
wait_for_office || fail "no office window within $patience s"
# Drawn once it shows at least 16 colours and none of them over 90 % of it.
drawn() {
  shoot "$window" "$shots/office-empty.png"
  size=$("$convert" "$shots/office-empty.png" -format '%w %h' info:)
  width=${size% *} height=${size#* }
  [ "$(colours "$shots/office-empty.png")" -ge 16 ] &&
    [ "$(dominant "$shots/office-empty.png" $((width * height)))" -le 90 ]
}
wait_until drawn || fail "the empty office shows $(colours "$shots/office-empty.png") colours, the most common" \
  "over $(dominant "$shots/office-empty.png" $((width * height))) %: fewer than 16, or one over 90 %"
grep -q "no system tray on this desktop; the office window carries the status menu" "$work/first.log" ||
  fail "the no-tray line was not logged"

# 2. A second launch hands over to the first and leaves one office window. Exiting 0 is the hand-over:
# a launch that took the lock itself would keep running until the deadline ends it.
timeout 60 "$program" >"$work/second.log" 2>&1 || fail "the second launch did not hand over and exit 0 within 60 s"
kill -0 "$first" 2>/dev/null || fail "the first launch ended when the second handed over"
[ "$("$xdotool" search --name '^Glimagents Office$' | wc -l)" -eq 1 ] || fail "not exactly one office window"

# 3. SIGTERM quits with status 0 and frees the lock.
kill -TERM "$first"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
flock -n "$lock" true || fail "the lock is still held"

# 4. With a tray the simulation fills the room under the floating bar, and takes no lock.
"$trayer" --edge bottom --align left --widthtype pixel --width 120 --heighttype pixel --height 24 \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
"$program" --simulate >"$work/simulate.log" 2>&1 &
simulation=$!
pids+=($simulation)
bar=$(find_window '^Glimagents Bar$') || fail "no floating bar within $patience s"
grep -q "no system tray" "$work/simulate.log" && fail "the simulation found no tray"
# The bar carries the office: wider than the bare bar and a room's height below its line.
geometry=$("$xdotool" getwindowgeometry --shell "$bar")
bar_width=$(sed -n 's/^WIDTH=//p' <<<"$geometry") bar_height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
[ "$bar_width" -gt 300 ] && [ "$bar_height" -gt $((44 + 200)) ] ||
  fail "the bar is $bar_width x $bar_height, not the bar over the office"
# The room, the bottom of either picture: the window of step 1 adds a menu above its bar line.
room_height=$((bar_height - 44))
room() { "$convert" "$1" -gravity south -crop "${bar_width}x${room_height}+0+0" +repage "$2"; }
room "$shots/office-empty.png" "$work/room-empty.png"
room_filled() {
  shoot "$bar" "$shots/office-simulated.png"
  room "$shots/office-simulated.png" "$work/room-simulated.png"
  differing=$("$compare" -metric AE "$work/room-empty.png" "$work/room-simulated.png" null: 2>&1 || true)
  [ "${differing%%.*}" -ge $((bar_width * room_height / 100)) ]
}
wait_until room_filled || fail "the simulated room under the bar differs in fewer than 1 % of its pixels"
shoot root "$shots/office-simulated-desktop.png"
flock -n "$lock" true || fail "the simulation took the lock"
kill -TERM "$simulation"
wait "$simulation" || fail "the simulation did not quit with status 0"
echo "office-under-xvfb: all four steps passed; screenshots in $shots"
