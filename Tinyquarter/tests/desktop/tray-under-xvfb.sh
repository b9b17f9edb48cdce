#!/usr/bin/env bash
# The queue popover of the simulation from a real system tray: under trayer on an X server of its
# own with a window manager, a click on the tray icon opens the popover under the icon with the
# keyboard, and ⏎ hands a simulated question to the office's pane, where its keys answer it as the
# owner. Screenshots for a person.
# Usage: tray-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <trayer>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 trayer=$8

source "$(dirname "$0")/desktop-session.sh"

"$trayer" --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
find_window '^panel$' >/dev/null || fail "trayer showed no panel within $patience s"

history=$XDG_STATE_HOME/glimagents/simulate/answered-history.json
# One line per answered request: "<session> <outcome> <route>".
answers() {
  [ -f "$history" ] || return 0
  sed 's/"pending":.*//' "$history" |
    grep -o '"native":"[^"]*"\|"outcome":"[^"]*"\|"route":"[^"]*"' |
    sed 's/^"[a-zA-Z]*"://; s/"//g' | paste -d' ' - - - || true
}
owner_questions() { answers | grep -c -- '-question-[^ ]* answered owner$' || true; }

"$program" --simulate >"$work/simulate.log" 2>&1 &
pids+=($!)
# The icon is the program's window in the panel along the top edge; the program's group
# leader shares its class and sits at the origin.
icon=
icon_shown() {
  for candidate in $("$xdotool" search --class '^glimagents$' 2>/dev/null || true); do
    eval "$("$xdotool" getwindowgeometry --shell "$candidate" | sed 's/^/c_/')"
    [ "$c_X" -gt 0 ] && [ "$c_Y" -lt 24 ] && icon=$candidate
  done
  [ -n "$icon" ]
}
wait_until icon_shown || fail "no tray icon within $patience s"
# With a tray the office is a bar of its own, its row along the window's top.
bar=$(find_window '^Glimagents Bar$') || fail "no office bar within $patience s"
wait_until bar_shows_sessions "$bar" 8 || fail "the office bar showed no session within $patience s"
has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$1" ]; }

# 1. A click on the icon opens the popover under it, with the keyboard.
"$xdotool" mousemove --window "$icon" 11 11 click 1
popover=$(find_window '^Glimagents Queue$') || fail "a click on the tray icon opened no popover"
wait_until has_keyboard "$popover" || fail "the popover did not take the keyboard"
eval "$("$xdotool" getwindowgeometry --shell "$icon" | sed 's/^/icon_/')"
eval "$("$xdotool" getwindowgeometry --shell "$popover" | sed 's/^/pop_/')"
middle=$((icon_X + icon_WIDTH / 2))
[ "$pop_Y" -ge $((icon_Y + icon_HEIGHT)) ] && [ "$pop_Y" -le $((icon_Y + icon_HEIGHT + 40)) ] ||
  fail "the popover's top ($pop_Y) is not just under the icon (bottom $((icon_Y + icon_HEIGHT)))"
[ "$pop_X" -le "$middle" ] && [ $((pop_X + pop_WIDTH)) -ge "$middle" ] ||
  fail "the popover ($pop_X + $pop_WIDTH) is not under the icon's middle ($middle)"
"$import" -window root "$shots/tray-popover-opened.png"

# 2. The list is in no fixed order: ⏎ opens the selected request in the office's pane, where ⏎
# chooses a question's first answer and 1 sends it; neither key acts on an approval there. The
# popover is opened again from the icon and j moves on.
popover_gone() { ! "$xdotool" search --onlyvisible --name '^Glimagents Queue$' >/dev/null 2>&1; }
# An answer the history does not hold 3 s after its key was not given: under load a write can
# take that long.
answered_one() { [ "$(owner_questions)" -gt 0 ]; }
before=$(answers)
for attempt in $(seq 30); do
  if [ "$attempt" -gt 1 ]; then
    "$xdotool" mousemove --window "$icon" 11 11 click 1
    wait_until has_keyboard "$popover" || fail "a click on the tray icon did not open the popover again"
    # The list is selected anew as the popover opens, and the popover fits itself to the list
    # once it is drawn: a j sooner is lost.
    wait_until_at_rest "$popover" || fail "the popover opened again did not come to rest"
    "$xdotool" key j
  fi
  "$xdotool" key Return
  wait_until popover_gone || fail "⏎ left the popover open"
  wait_until has_keyboard "$bar" || fail "⏎ did not hand the keyboard to the office's pane"
  # The bar makes room for the pane as it opens on its request.
  wait_until_at_rest "$bar" || fail "the office bar did not come to rest with its pane"
  "$xdotool" key Return
  # The pane picks the first answer a moment after ⏎, and its picture, with its clocks and the
  # room beside it, never rests to tell: a 1 that comes too soon is one attempt more.
  sleep 0.4
  "$xdotool" key 1
  patience=3 wait_until answered_one && break
done
[ "$(owner_questions)" -eq 1 ] || fail "no simulated question was answered by the owner in the office's pane: $(answers)"
[ "$(answers | grep -vxF -f <(printf '%s\n' "$before") | grep -vc -- '-question-' || true)" -eq 0 ] ||
  fail "the pane's keys answered something other than a question: $(answers)"
"$import" -window root "$shots/tray-popover-answered.png"
echo "tray-under-xvfb: both steps passed; screenshots in $shots"
