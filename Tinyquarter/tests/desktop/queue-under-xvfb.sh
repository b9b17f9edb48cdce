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
# The simulation's first requests arrive within its first seconds.
sleep 6

# 1. The menu bar's first entry opens the popover, which takes the keyboard.
"$xdotool" mousemove --window "$office" 27 10 click 1
popover=$(find_window '^Glimagents Queue$') || fail "the Queue entry opened no popover"
for _ in $(seq 50); do [ "$("$xdotool" getactivewindow)" = "$popover" ] && break; sleep 0.1; done
[ "$("$xdotool" getactivewindow)" = "$popover" ] || fail "the popover did not take the keyboard"
sleep 1
"$import" -window "$popover" "$shots/queue-popover-opened.png"

# 2. The simulation's harnesses register in no fixed order, so the list does not either.
before=$(owner_records)
for _ in $(seq 12); do
  "$xdotool" key y
  for _ in $(seq 15); do [ "$(owner_records)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(owner_records)" -gt "$before" ] && break
  "$xdotool" key j
  sleep 0.5
done
[ "$(owner_records)" -eq $((before + 1)) ] || fail "y recorded no approval by the owner, or more than one"
grep -q '"approved"' "$history" || fail "the owner's answer is not an approval"
"$import" -window "$popover" "$shots/queue-popover-approved.png"

# 4. Escape closes it.
"$xdotool" key Escape
for _ in $(seq 50); do "$xdotool" search --onlyvisible --name '^Glimagents Queue$' >/dev/null 2>&1 || break; sleep 0.1; done
! "$xdotool" search --onlyvisible --name '^Glimagents Queue$' >/dev/null 2>&1 || fail "Escape left the popover open"
echo "queue-under-xvfb: all three steps passed; screenshots in $shots"
