#!/usr/bin/env bash
# Explain in the HUD of the simulation on a real X server with a window manager: e on the
# "Explain demo" request reads its script and opens the "Script reader" window with the
# explanation; v there goes back to the HUD; v in the HUD opens the plain reader, esc closes it.
# Screenshots for a person to look at.
# Usage: explain-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

open_simulated_hud "$program" --explain

# The visible script reader, within $1 tenths of a second.
reader_within() {
  for _ in $(seq "$1"); do
    found=$("$xdotool" search --onlyvisible --name '^Script reader$' 2>/dev/null | head -n1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
reader_gone_within() {
  for _ in $(seq "$1"); do
    "$xdotool" search --onlyvisible --name '^Script reader$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# 1. e on each request in turn until one is read: the simulated provider answers in 2 s. The
# reading line shows in the row meanwhile.
reader=
for _ in $(seq 8); do
  "$xdotool" key e
  sleep 0.5
  "$import" -window root "$shots/explain-hud-reading.png"
  if reader=$(reader_within 60); then break; fi
  "$xdotool" key j
  sleep 0.5
done
[ -n "$reader" ] || fail "e opened no script reader on any request"
sleep 1
"$import" -window root "$shots/explain-reader.png"
[ "$("$xdotool" getactivewindow)" = "$reader" ] || fail "the script reader did not take the keyboard"

# 2. v goes back: the reader closes. The HUD gave up the keyboard to the reader and closed, as it
# does whenever another window takes the keyboard; the hot key brings it back.
"$xdotool" key v
reader_gone_within 30 || fail "v left the script reader open"
sleep 0.5
if ! "$xdotool" search --onlyvisible --class glimagents 2>/dev/null | grep -qx "$hud"; then
  "$xdotool" key ctrl+alt+space
  sleep 1
fi
"$xdotool" search --onlyvisible --class glimagents 2>/dev/null | grep -qx "$hud" || fail "the HUD did not come back"
"$import" -window root "$shots/explain-hud-read.png"

# 3. e on a request already read opens its reader at once; esc closes it.
"$xdotool" key e
again=$(reader_within 20) || fail "e on a read request did not open its reader at once"
"$xdotool" key Escape
reader_gone_within 30 || fail "esc left the script reader open"
echo "explained, went back and closed: reader $reader, again $again"
