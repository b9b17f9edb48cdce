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

# The visible script reader, as $found.
reader_shown() {
  found=$("$xdotool" search --onlyvisible --name '^Script reader$' 2>/dev/null | head -n1 || true)
  [ -n "$found" ]
}
reader_gone() { ! "$xdotool" search --onlyvisible --name '^Script reader$' >/dev/null 2>&1; }
has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$1" ]; }
hud_shown() { "$xdotool" search --onlyvisible --class glimagents 2>/dev/null | grep -qx "$hud"; }
hud_hidden() { ! hud_shown; }

# 1. e on each request in turn until one is read: the simulated provider answers in 2 s, so a
# reader not open 6 s later is not coming. The reading line shows in the row meanwhile, and the
# picture is taken once it is in, within those 2 s.
reader=
for _ in $(seq 8); do
  "$import" -window "$hud" "$work/hud.png"
  "$xdotool" key e
  # The reading line moves what lies under it; the row's age alone changes a few pixels.
  patience=2 wait_until window_changed "$hud" "$work/hud.png" 2 &&
    "$import" -window root "$shots/explain-hud-reading.png"
  if patience=6 wait_until reader_shown; then reader=$found; break; fi
  "$xdotool" key j
done
[ -n "$reader" ] || fail "e opened no script reader on any request"
wait_until has_keyboard "$reader" || fail "the script reader did not take the keyboard"
"$import" -window root "$shots/explain-reader.png"
# The reader stands in front of the HUD as its child, so the HUD stays up behind it.
hud_shown || fail "the HUD hid when the script reader took the keyboard"

# 2. v goes back: the reader closes and the HUD has the keyboard again.
"$xdotool" key v
wait_until reader_gone || fail "v left the script reader open"
wait_until has_keyboard "$hud" || fail "the HUD did not get the keyboard back from the reader"
hud_shown || fail "the HUD hid when the script reader went back to it"
"$import" -window root "$shots/explain-hud-read.png"

# 3. e on a request already read opens its reader at once, well before the provider's 2 s; esc
# closes it.
"$xdotool" key e
patience=2 wait_until reader_shown || fail "e on a read request did not open its reader at once"
again=$found
"$xdotool" key Escape
wait_until reader_gone || fail "esc left the script reader open"

# 4. The office's pane: esc closes the HUD, a click on the waiting character opens its pane, e
# there opens the explanation and v the reader, each in front of the office.
"$xdotool" key Escape
wait_until hud_hidden || fail "esc left the HUD up"
"$import" -window "$office" "$work/office.png"
# The waiting character stands under its "needs you" bubble, the largest patch of its yellow.
read -r width height left top < <(convert "$work/office.png" -fill black +opaque '#F2C94C' -fill white \
  -opaque '#F2C94C' -define connected-components:verbose=true -connected-components 8 null: |
  awk '$5 == "srgb(255,255,255)" && $4 > area { area = $4; box = $2 } END { print box }' | tr 'x+' '  ')
[ -n "${top:-}" ] || fail "no waiting character's bubble in the office"
"$xdotool" mousemove --window "$office" $((left - width / 5)) $((top + 3 * height)) click 1
wait_until window_changed "$office" "$work/office.png" 20 || fail "the click on the character opened no pane in the office"
"$import" -window root "$shots/explain-office-pane.png"
for key in e v; do
  before=$("$xdotool" getactivewindow)
  "$xdotool" key "$key"
  wait_until reader_shown || fail "$key in the office's pane opened no script reader"
  opened=$found
  wait_until has_keyboard "$opened" || fail "the script reader from the office did not take the keyboard"
  "$import" -window root "$shots/explain-office-$key.png"
  "$xdotool" key Escape
  wait_until reader_gone || fail "esc left the script reader from the office open"
  wait_until has_keyboard "$before" || fail "the office did not get the keyboard back from the reader"
done
echo "explained, went back and closed: reader $reader, again $again, from the office $opened"
