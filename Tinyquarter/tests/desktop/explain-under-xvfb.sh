#!/usr/bin/env bash
# Explain in the HUD of the simulation on a real X server with a window manager: e on the
# "Explain demo" request reads its script and opens the "Script reader" window with the
# explanation in front of the HUD, which stays up; v there goes back to the HUD; e on a request
# already read opens its reader at once, esc closes it. Then the office: a click on the character
# opens its pane, where e and v open the reader too. Screenshots for a person to look at.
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
# The reader stands in front of the HUD as its child, so the HUD stays up behind it.
hud_shown() { "$xdotool" search --onlyvisible --class glimagents 2>/dev/null | grep -qx "$hud"; }
hud_shown || fail "the HUD hid when the script reader took the keyboard"

# 2. v goes back: the reader closes and the HUD has the keyboard again.
"$xdotool" key v
reader_gone_within 30 || fail "v left the script reader open"
sleep 0.5
hud_shown || fail "the HUD hid when the script reader went back to it"
[ "$("$xdotool" getactivewindow)" = "$hud" ] || fail "the HUD did not get the keyboard back from the reader"
"$import" -window root "$shots/explain-hud-read.png"

# 3. e on a request already read opens its reader at once; esc closes it.
"$xdotool" key e
again=$(reader_within 20) || fail "e on a read request did not open its reader at once"
"$xdotool" key Escape
reader_gone_within 30 || fail "esc left the script reader open"

# 4. The office's pane: esc closes the HUD, a click on the waiting character opens its pane, e
# there opens the explanation and v the reader, each in front of the office.
"$xdotool" key Escape
sleep 0.5
hud_shown && fail "esc left the HUD up"
"$import" -window "$office" "$work/office.png"
# The waiting character stands under its "needs you" bubble, the largest patch of its yellow.
read -r width height left top < <(convert "$work/office.png" -fill black +opaque '#F2C94C' -fill white \
  -opaque '#F2C94C' -define connected-components:verbose=true -connected-components 8 null: |
  awk '$5 == "srgb(255,255,255)" && $4 > area { area = $4; box = $2 } END { print box }' | tr 'x+' '  ')
[ -n "${top:-}" ] || fail "no waiting character's bubble in the office"
"$xdotool" mousemove --window "$office" $((left - width / 5)) $((top + 3 * height)) click 1
sleep 1
"$import" -window root "$shots/explain-office-pane.png"
for key in e v; do
  "$xdotool" key "$key"
  opened=$(reader_within 30) || fail "$key in the office's pane opened no script reader"
  sleep 0.5
  "$import" -window root "$shots/explain-office-$key.png"
  "$xdotool" key Escape
  reader_gone_within 30 || fail "esc left the script reader from the office open"
  sleep 0.5
done
echo "explained, went back and closed: reader $reader, again $again, from the office $opened"
