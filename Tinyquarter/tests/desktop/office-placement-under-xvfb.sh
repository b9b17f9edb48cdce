#!/usr/bin/env bash
# The office window comes back whole after the screen changed between two sessions: windowed
# without a tray, left centred on a 1600 × 1000 screen, then moved by the window manager to that
# screen's right edge, then made a scale larger there; each time the program quits and the X
# server starts again at 1366 × 768, where the program opens the window with all of it, title bar
# included, on the screen: the one left at the right edge at the new right edge, the larger one a
# whole scale smaller. Screenshots for a person to look at.
# Exits 77 (skipped) without the tools.
# Usage: office-placement-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/skip-without-tools.sh"
skip_without_tools "$xvfb" "$openbox" "$xdotool" "$import" "$dbus" "$(command -v xprop || echo xprop-NOTFOUND)"

screen_size=1600x1000
source "$(dirname "$0")/desktop-session.sh"

defaults=$XDG_CONFIG_HOME/glimagents/defaults.ini

# The office window's frame as the server has it, "x y width height": the window where the server
# has it (xwininfo; xdotool counts the frame's offset in twice) less the extents openbox announces
# for it. Fails while it has none, before openbox framed it.
frame_of() {
  local info extents left right top bottom x y width height
  info=$(xwininfo -id "$office" 2>/dev/null) || return 1
  extents=$(xprop -id "$office" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info") y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/^ *Width: *//p' <<<"$info") height=$(sed -n 's/^ *Height: *//p' <<<"$info")
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}
framed() { frame=$(frame_of) && [ -n "$frame" ]; }
# open_office <log>: the program started; sets $running to it, $office to its window, $frame.
open_office() {
  "$program" >"$work/$1" 2>&1 &
  running=$!
  pids+=($running)
  office=$(find_window '^Glimagents Office$') || fail "no office window within $patience s"
  wait_until framed || fail "openbox did not frame the office window"
}
quit_office() {
  kill -TERM "$running"
  local status=0
  wait "$running" || status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
}
# whole_on <width> <height>: whether all of the frame lies on a screen of that size.
whole_on() {
  framed || return 1
  local x y width height
  read -r x y width height <<<"$frame"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$1" ] && [ $((y + height)) -le "$2" ]
}
right_edge_is() {
  framed || return 1
  local x y width height
  read -r x y width height <<<"$frame"
  [ $((x + width)) -eq "$1" ]
}
# The frame the window settles at: the same twice, a second apart, as the window manager and
# the program's own correction have both landed.
settled() {
  framed || return 1
  local before=$frame
  # The second between the two reads.
  sleep 1
  framed && [ "$frame" = "$before" ]
}

# 1. Left where it first opened, centred on the large screen.
open_office first.log
wait_until settled || fail "the office window never settled"
"$import" -window root "$shots/office-placement-centred-1600x1000.png"
quit_office
restart_display 1366x768
open_office second.log
wait_until whole_on 1366 768 || fail "the office window left centred on 1600 x 1000 opens at $frame on 1366 x 768"
wait_until settled || fail "the office window never settled"
whole_on 1366 768 || fail "the office window left centred on 1600 x 1000 settled at $frame on 1366 x 768"
"$import" -window root "$shots/office-placement-centred-then-1366x768.png"
quit_office

# 2. Moved to the right edge of the large screen.
restart_display 1600x1000
sed -i '/^OfficeWindow=/d' "$defaults"
open_office third.log
wait_until settled || fail "the office window never settled"
# Asked by the window's own place, which openbox may read as its frame's or its client's: once
# more by what was left over, when it read the other.
read -r x _ width _ <<<"$frame"
target=$((1600 - width))
for _ in 1 2 3; do
  "$xdotool" windowmove "$office" "$target" 300
  briefly right_edge_is 1600 && break
  read -r x _ width _ <<<"$frame"
  target=$((target + 1600 - x - width))
done
right_edge_is 1600 || fail "the office window did not move to the right edge: $frame"
wait_until settled || fail "the office window never settled at the right edge"
"$import" -window root "$shots/office-placement-right-edge-1600x1000.png"
quit_office
grep -q '^OfficeWindow=' "$defaults" || fail "the place was not remembered: $(cat "$defaults")"
restart_display 1366x768
open_office fourth.log
wait_until whole_on 1366 768 || fail "the office window left at the right edge opens at $frame on 1366 x 768"
wait_until settled || fail "the office window never settled"
whole_on 1366 768 || fail "the office window left at the right edge settled at $frame on 1366 x 768"
right_edge_is 1366 || fail "the office window left at the right edge came back at $frame, not at the right edge"
"$import" -window root "$shots/office-placement-right-edge-then-1366x768.png"
quit_office

# 3. Made a whole scale larger on the large screen: too tall for the laptop's, where it comes back
# a whole scale smaller, whole on the screen.
restart_display 1600x1000
open_office fifth.log
wait_until settled || fail "the office window never settled"
read -r _ _ small_width _ <<<"$frame"
"$xdotool" windowsize "$office" 900 960
larger() { framed && read -r _ _ width height <<<"$frame" && [ "$width" -gt "$small_width" ] && [ "$height" -gt 768 ]; }
wait_until larger || fail "the office window did not grow past the laptop screen's height: $frame"
wait_until settled || fail "the office window never settled at its larger size"
read -r _ _ large_width _ <<<"$frame"
"$import" -window root "$shots/office-placement-larger-1600x1000.png"
quit_office
restart_display 1366x768
open_office sixth.log
wait_until whole_on 1366 768 || fail "the larger office window opens at $frame on 1366 x 768"
wait_until settled || fail "the office window never settled"
whole_on 1366 768 || fail "the larger office window settled at $frame on 1366 x 768"
read -r _ _ width _ <<<"$frame"
# The room is 288 points a scale; the frame and the bar keep their widths.
[ $((large_width - width)) -eq 288 ] || fail "the larger office window came back $width wide, not a scale narrower than $large_width"
"$import" -window root "$shots/office-placement-larger-then-1366x768.png"
quit_office
echo "office-placement-under-xvfb: all three steps passed; screenshots in $shots"
