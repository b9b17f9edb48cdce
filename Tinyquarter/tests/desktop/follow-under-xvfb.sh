#!/usr/bin/env bash
# Following a session in the HUD of the simulation going in circles, on a real X server with a
# window manager: ⇥ pins the circling session and its pane in the detail rail shows the notice;
# l follows its log, k and j move through it, and the followed session keeps the pane.
# Screenshots for a person to look at.
# Usage: follow-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

open_simulated_hud "$program" --circle

# The detail rail's own window, beside the HUD, while it shows.
rail() { "$xdotool" search --onlyvisible --name '^Glimagents Queue Detail$' 2>/dev/null | head -n1 || true; }
# Pixels that differ between two screenshots of the HUD.
differing() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
shot() { "$import" -window root "$work/$1.png"; cp "$work/$1.png" "$shots/follow-$1.png"; }
# Shot $1 again until it differs from shot $2 in more than $3 pixels, within the patience: a loaded
# machine draws the change late.
shot_differs() {
  shot "$1"
  [ "$(differing "$work/$2.png" "$work/$1.png")" -gt "$3" ]
}
shot_until() { wait_until shot_differs "$@"; }

shot list

# 1. ⇥ pins the only session, going in circles: the rail opens beside the list with its pane.
"$xdotool" key Tab
rail_shown() { [ -n "$(rail)" ]; }
wait_until rail_shown || fail "⇥ opened no detail rail beside the list"
shot_until notice list 1000 || fail "the rail beside the list shows nothing"

# 2. l follows the session's log in the pane: the notice gives way to the log.
"$xdotool" key l
shot_until following notice 1000 || fail "l did not show the followed log"

# 3. k and j move the log's cursor.
"$xdotool" key k
shot_until up following 0 || fail "k did not move in the followed log"
"$xdotool" key j
shot_until down up 0 || fail "j did not move in the followed log"
[ -n "$(rail)" ] || fail "the followed session lost its pane"
echo "followed in the rail $(rail)"
