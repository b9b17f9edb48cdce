#!/usr/bin/env bash
# The simulation's HUD on a real X server with a window manager: Ctrl+Alt+Space shows it, Tab
# opens the detail of a session, which now holds the session's HUD card and its recent activity
# and is taller for them than its header alone. Screenshots for a person to look at.
# Usage: cards-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

open_simulated_hud "$program"

detail_shown() {
  panel=$("$xdotool" search --onlyvisible --name '^Glimagents Queue Detail$' 2>/dev/null | head -n1 || true)
  [ -n "$panel" ]
}
# The header, tabs and buttons alone take about 130 points; the card's rows and the activity more,
# and the detail grows to hold them as they come into it.
detail_filled() {
  detail_shown || return 1
  eval "$("$xdotool" getwindowgeometry --shell "$panel")"
  [ "$HEIGHT" -gt 200 ]
}
"$xdotool" key Tab
wait_until detail_shown || fail "Tab opened no session detail"
wait_until detail_filled || fail "the session detail is only $HEIGHT points high: no card or activity in it"
"$import" -window root "$shots/cards-hud-detail.png"
echo "PASS: the HUD's session detail is $HEIGHT points high"
