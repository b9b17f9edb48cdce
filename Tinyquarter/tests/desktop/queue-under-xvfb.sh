#!/usr/bin/env bash
# The queue popover of the simulation on a real X server with a window manager and no tray: the
# menu bar's first entry opens it focused; walking the list with j, y records nothing on the
# requests it cannot approve (destructive, or answerable only in their harness) and approves the
# first one it can, as the owner. Screenshots for a person to look at.
# Usage: queue-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

history=$XDG_STATE_HOME/glimagents/simulate/answered-history.json
owner_records() {
  if [ -f "$history" ]; then { grep -o '"route" *: *"owner"' "$history" || true; } | wc -l; else echo 0; fi
}

"$program" --simulate >"$work/simulate.log" 2>&1 &
pids+=($!)
office=$(find_window '^Glimagents Office$') || fail "no simulated office window within $patience s"
wait_until office_shows_sessions || fail "the office showed no session within $patience s"

# 1. The menu bar's first entry opens the popover, which takes the keyboard.
"$xdotool" mousemove --window "$office" 27 10 click 1
popover=$(find_window '^Glimagents Queue$') || fail "the Queue entry opened no popover"
has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$1" ]; }
wait_until has_keyboard "$popover" || fail "the popover did not take the keyboard"
# The list is selected anew as the popover opens, and the popover fits itself to the list once it
# is drawn: the picture and the first key wait until it has come to rest.
wait_until_at_rest "$popover" || fail "the popover did not come to rest"
"$import" -window "$popover" "$shots/queue-popover-opened.png"

# 2. The simulation's harnesses register in no fixed order, so the list does not either. A record
# the history does not hold 3 s after y was not made: under load a write can take that long.
before=$(owner_records)
recorded() { [ "$(owner_records)" -gt "$before" ]; }
for _ in $(seq 12); do
  "$xdotool" key y
  patience=3 wait_until recorded && break
  "$xdotool" key j
done
[ "$(owner_records)" -eq $((before + 1)) ] || fail "y recorded no approval by the owner, or more than one"
grep -q '"approved"' "$history" || fail "the owner's answer is not an approval"
"$import" -window "$popover" "$shots/queue-popover-approved.png"

# 4. Escape closes it.
"$xdotool" key Escape
popover_gone() { ! "$xdotool" search --onlyvisible --name '^Glimagents Queue$' >/dev/null 2>&1; }
wait_until popover_gone || fail "Escape left the popover open"
echo "queue-under-xvfb: all three steps passed; screenshots in $shots"
