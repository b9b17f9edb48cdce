#!/usr/bin/env bash
# The island of the simulation on a real X server with a window manager: with "IslandMode"
# Always it rests 94 × 44 at the top centre, 6 below the top, without taking the active window;
# the pointer on it grows it to 354 × 80, a click shows the oldest request in the HUD and the
# pointer leaving shrinks it again. With Automatic it stays away while the office window is
# active, comes once the window is minimised and leaves when it is active again. At rest nothing
# polls: every one of these follows an event. Screenshots for a person to look at.
# Usage: island-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

active() { xprop -root _NET_ACTIVE_WINDOW | awk '{print $NF}'; }
# "<width>x<height>+<x>+<y>" of a window, as the server has it.
geometry() {
  "$xdotool" getwindowgeometry --shell "$1" | awk -F= '{v[$1]=$2} END {print v["WIDTH"] "x" v["HEIGHT"] "+" v["X"] "+" v["Y"]}'
}
is_at() { [ "$(geometry "$1")" = "$2" ]; }
# Waits for a window's geometry to become $2.
settles_at() { wait_until is_at "$@"; }
start() {
  mkdir -p "$XDG_CONFIG_HOME/glimagents"
  printf '[General]\nIslandMode=%s\n' "$1" >"$XDG_CONFIG_HOME/glimagents/defaults.ini"
  "$program" --simulate >"$work/simulate-$1.log" 2>&1 &
  pids+=($!)
  office=$(find_window '^Glimagents Office$') || fail "no simulated office window within $patience s"
}

# 1. Always: the island comes at the top centre and leaves the active window alone.
start Always
island=$(find_window '^Glimagents Island$') || fail "no island window within $patience s"
# 1280 wide: centred at 593; 6 below the top of the available area.
settles_at "$island" "94x44+593+6" || fail "the island rests at $(geometry "$island"), not 94x44+593+6"
before=$(active)
# The character lands and its badge pops within 1.2 s of the shape's growth.
sleep 1.5
"$import" -window root "$shots/island-always.png"
[ "$(active)" = "$before" ] || fail "the island took the active window"

# 2. The pointer on it grows it, with its button.
"$xdotool" mousemove 640 28
settles_at "$island" "354x80+463+6" || fail "under the pointer the island is $(geometry "$island"), not 354x80+463+6"
"$import" -window root "$shots/island-expanded.png"
[ "$(active)" = "$before" ] || fail "expanding took the active window"

# 3. A click shows the oldest request in the HUD.
"$xdotool" click 1
hud=$(find_window '^Glimagents HUD$') || fail "a click on the island showed no HUD"
# For the picture: the HUD fits itself to its rows once they are drawn.
wait_until_at_rest "$hud" || fail "the HUD did not come to rest"
"$import" -window root "$shots/island-click-hud.png"
"$xdotool" mousemove 10 900
settles_at "$island" "94x44+593+6" || fail "with the pointer gone the island is $(geometry "$island"), not 94x44+593+6"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

# 4. Automatic: away while the office window is active, back once it is minimised.
start Automatic
"$xdotool" windowactivate "$office" 2>/dev/null || true
# Three seconds in which the island must not come.
sleep 3
shown=$("$xdotool" search --onlyvisible --name '^Glimagents Island$' 2>/dev/null || true)
[ -z "$shown" ] || fail "with Automatic the island shows over the active office window"
"$xdotool" windowminimize "$office"
island=$(find_window '^Glimagents Island$') || fail "no island after the office was minimised"
settles_at "$island" "94x44+593+6" || fail "after minimising, the island rests at $(geometry "$island")"
"$import" -window root "$shots/island-automatic.png"
"$xdotool" windowactivate "$office" 2>/dev/null || true
island_gone() { [ -z "$("$xdotool" search --onlyvisible --name '^Glimagents Island$' 2>/dev/null || true)" ]; }
wait_until island_gone || fail "with Automatic the island stays over the office window activated again"
echo "island under Xvfb: ok"
