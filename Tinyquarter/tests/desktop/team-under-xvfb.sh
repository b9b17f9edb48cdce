#!/usr/bin/env bash
# The simulation's "Team demo" lead in the HUD on a real X server with a window manager: Tab
# walks the sessions to the lead, whose detail stands out by its team lines; a click on the
# Team tab shows the chart; a click on a member line inspects that member, and Ctrl+[ returns to
# the lead. The configuration file, with keys this build does not know, is left byte for byte.
# Screenshots for a person to look at.
# Usage: team-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <compare>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 compare=$8

source "$(dirname "$0")/desktop-session.sh"

config=$XDG_CONFIG_HOME/glimagents/config.json
mkdir -p "$(dirname "$config")"
printf '{\n  "notificationDwellSeconds": 0,\n  "aKeyFromANewerBuild": {"kept": [1, 2]}\n}\n' >"$config"
cp "$config" "$work/config-before.json"

"$program" --simulate >"$work/simulate.log" 2>&1 &
pids+=($!)
office=$(find_window '^Glimagents Office$') || fail "no simulated office window within 10 s"
sleep 6

"$xdotool" key ctrl+alt+space
hud=
for _ in $(seq 50); do
  active=$("$xdotool" getactivewindow 2>/dev/null || true)
  if [ -n "$active" ] && [ "$active" != "$office" ]; then hud=$active; break; fi
  sleep 0.1
done
[ -n "$hud" ] || fail "Ctrl+Alt+Space showed no window that took the keyboard"
[ "$("$xdotool" getwindowname "$hud")" = "Glimagents HUD" ] || fail "the window that took the keyboard is not the HUD"
sleep 1

# The detail panel's window, and its height ("" while it is hidden).
detail() { "$xdotool" search --onlyvisible --name '^Glimagents Queue Detail$' 2>/dev/null | head -n1 || true; }
detail_height() {
  local window; window=$(detail)
  [ -n "$window" ] || { echo 0; return; }
  "$xdotool" getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p'
}
# Each Tab pins the next session; its fetched team shows within the next second. The lead is the
# session whose detail grows to at least twice the shortest one seen (its team lines): the walk
# stops there, while the simulation's team is still at work (later its members finish and leave).
heights=()
shortest=0
tallest=0
for _ in $(seq 48); do
  "$xdotool" key Tab
  for _ in 1 2 3; do
    sleep 0.5
    height=$(detail_height)
    if [ "$height" -gt 0 ] && { [ "$shortest" -eq 0 ] || [ "$height" -lt "$shortest" ]; }; then shortest=$height; fi
    if [ "$shortest" -gt 0 ] && [ "$height" -ge $((shortest * 2)) ]; then tallest=$height; break 2; fi
  done
  heights+=("$height")
done
[ "$tallest" -gt 0 ] || fail "Tab reached no detail with the lead's team lines: ${heights[*]}"
# The lead's team lines may change as its members work; they still make its detail stand out.
shows_team() { [ "$(detail_height)" -ge $((shortest * 2)) ]; }
panel=$(detail)
sleep 1
"$import" -window root "$shots/team-hud-overview.png"

# The tab row lies under the title and the harness line, 73 points down the panel; the Team tab
# is its right half.
eval "$("$xdotool" getwindowgeometry --shell "$panel")"
panel_x=$X panel_y=$Y panel_width=$WIDTH
"$xdotool" mousemove $((panel_x + panel_width * 3 / 4)) $((panel_y + 73)) click 1
sleep 1
"$import" -window root "$shots/team-hud-chart.png"
differing=$("$compare" -metric AE "$shots/team-hud-overview.png" "$shots/team-hud-chart.png" null: 2>&1 || true)
differing=${differing%% *}
total=$((1280 * 1024))  # the whole screen, as desktop-session.sh makes it
[ "$((differing * 100))" -ge "$total" ] ||
  fail "the Team tab changed $differing of $total pixels, under 1 %: no chart came"


# Back on the overview, a click on the first member's line (the first line under the "TEAM"
# heading) inspects that member; Ctrl+[ returns to the lead.
"$xdotool" mousemove $((panel_x + panel_width / 4)) $((panel_y + 73)) click 1
sleep 1
shows_team || fail "the Overview tab did not bring the lead's team lines back"
"$xdotool" mousemove $((panel_x + panel_width / 2)) $((panel_y + 120)) click 1
sleep 1
member_height=$(detail_height)
[ "$member_height" -gt 0 ] && [ "$member_height" -lt "$tallest" ] ||
  fail "a click on a member's line did not inspect the member (detail $member_height high)"
"$import" -window root "$shots/team-hud-member.png"
"$xdotool" key ctrl+bracketleft
sleep 1
shows_team || fail "Ctrl+[ from the member did not return to the lead"
"$xdotool" key ctrl+bracketleft
sleep 1
shows_team || fail "Ctrl+[ at the lead left it"

echo "team-under-xvfb: all steps passed; screenshots in $shots"
cmp -s "$config" "$work/config-before.json" || fail "the configuration file changed: $(cat "$config")"
