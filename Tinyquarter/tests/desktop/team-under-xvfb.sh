#!/usr/bin/env bash
# The simulation's "Team demo" lead in the HUD on a real X server with a window manager: Tab
# walks the sessions to the lead, whose detail stands out by its team lines; a click on the
# Team tab shows the chart; a click on a member line inspects that member, and Ctrl+[ returns to
# the lead. Sessions that show the session pane in the rail are walked past. The configuration file, with keys this build does not know, is left byte for byte.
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

open_simulated_hud "$program"

# The detail panel's window, and its height ("" while it is hidden).
detail() { "$xdotool" search --onlyvisible --name '^Glimagents Queue Detail$' 2>/dev/null | head -n1 || true; }
detail_height() {
  local window; window=$(detail)
  [ -n "$window" ] || { echo 0; return; }
  "$xdotool" getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p'
}
# The tab row lies under the title and the harness line, 73 points down the panel. A lead's row
# offers Overview, Team, Activity and Details; every other session's the same three tabs, so the
# lead is the session whose row differs from one seen twice. Each Tab pins the next session; its
# fetched team shows within the next second, while the simulation's team is still at work. On a
# busy machine the fetch may miss that second, so the walk goes round the sessions twice: the
# second time the team is already known.
tab_row() {
  local window; window=$(detail)
  [ -n "$window" ] || return 0
  eval "$("$xdotool" getwindowgeometry --shell "$window")"
  # A session that waits, can be interrupted or goes in circles shows its session pane instead,
  # which starts with the coloured portrait where the detail has its grey "SESSION" title.
  local saturation
  saturation=$("$import" -window root -crop "48x40+$((X + 28))+$((Y + 28))" -colorspace HSB \
    -format '%[fx:int(mean.g*100)]' info: 2>/dev/null || echo 100)
  [ "${saturation:-100}" -lt 10 ] || return 0
  "$import" -window root -crop "$((WIDTH - 24))x16+$((X + 12))+$((Y + 65))" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}
declare -A seen=()
lead=
# The row is read half a second after each Tab, and twice more at that pace: read sooner, the
# detail may still show the session before, whose Team tab may just have come.
for _ in $(seq 96); do
  "$xdotool" key Tab
  for _ in 1 2 3; do
    # The pace of the reads, as above.
    sleep 0.5
    row=$(tab_row)
    [ -n "$row" ] || continue
    for other in "${!seen[@]}"; do
      if [ "$other" != "$row" ] && [ "${seen[$other]}" -ge 2 ]; then lead=$row; break 3; fi
    done
  done
  [ -n "$row" ] && seen[$row]=$((${seen[$row]:-0} + 1))
done
[ -n "$lead" ] || fail "Tab reached no detail with a Team tab (tab rows seen: ${!seen[*]})"
shows_lead() { [ "$(tab_row)" = "$lead" ]; }
shows_another() { ! shows_lead; }
panel=$(detail)
# The overview's picture is what the chart is measured against: the panel grows to its team lines
# as they are drawn, so it is taken once the panel has come to rest (its clocks never do).
wait_until_at_rest "$panel" || fail "the lead's overview did not come to rest"
"$import" -window root "$shots/team-hud-overview.png"

# The four tabs share the row; Team is the second. The chart is measured where the panel stands,
# clear of the office's walkers and the list's clocks.
eval "$("$xdotool" getwindowgeometry --shell "$panel")"
panel_x=$X panel_y=$Y panel_width=$WIDTH
panel_area=${WIDTH}x$HEIGHT+$X+$Y
"$import" -window root -crop "$panel_area" "$work/panel-overview.png"
tab_x() { echo $((panel_x + 12 + (panel_width - 24) * (2 * $1 + 1) / 8)); }
"$xdotool" mousemove "$(tab_x 1)" $((panel_y + 73)) click 1
total=$((1280 * 1024))  # the whole screen, as desktop-session.sh makes it
chart_shown() {
  "$import" -window root -crop "$panel_area" "$work/panel-chart.png"
  differing=$("$compare" -metric AE "$work/panel-overview.png" "$work/panel-chart.png" null: 2>&1 || true)
  differing=${differing%% *}
  # A count of a million or more is written as 1.2e+06.
  awk -v differing="$differing" -v total="$total" 'BEGIN { exit !(differing * 100 >= total) }'
}
wait_until chart_shown || fail "the Team tab changed $differing pixels, under 1 % of the screen's $total: no chart came"
"$import" -window root "$shots/team-hud-chart.png"

# Back on the overview, a click on the last member's line (the last line under the "TEAM"
# heading, just above the footer's buttons, wherever the card above ends) inspects that member;
# Ctrl+[ returns to the lead.
"$xdotool" mousemove "$(tab_x 0)" $((panel_y + 73)) click 1
wait_until shows_lead || fail "the Overview tab did not bring the lead's overview back"
eval "$("$xdotool" getwindowgeometry --shell "$panel")"
"$xdotool" mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 64)) click 1
wait_until shows_another || fail "a click on a member's line did not inspect the member"
"$import" -window root "$shots/team-hud-member.png"
"$xdotool" key ctrl+bracketleft
wait_until shows_lead || fail "Ctrl+[ from the member did not return to the lead"
"$xdotool" key ctrl+bracketleft
# A second in which the lead stays, as it must.
sleep 1
shows_lead || fail "Ctrl+[ at the lead left it"

echo "team-under-xvfb: all steps passed; screenshots in $shots"
cmp -s "$config" "$work/config-before.json" || fail "the configuration file changed: $(cat "$config")"
