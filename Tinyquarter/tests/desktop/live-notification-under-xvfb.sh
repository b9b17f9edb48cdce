#!/usr/bin/env bash
# The island's live notification on real dunst: with "IslandLiveActivities" on, the simulation's
# requests show as one notification and no island window, with no notification per request
# beside it; its default action shows the oldest request in the HUD; the user's close keeps both
# the notification and the island away for those requests. Screenshots for a person to look at.
# Usage: live-notification-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <dunst> <dunstctl>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 dunst=$8 dunstctl=$9

source "$(dirname "$0")/desktop-session.sh"

start_dunst "$dunst" "$dunstctl" "origin = top-right" "offset = 20x40"
mkdir -p "$XDG_CONFIG_HOME/glimagents"
# Reminders keep the oldest covered approval notified; without them nothing but the live one shows.
echo '{"notificationDwellSeconds": 0, "approvalReminders": {"enabled": false}}' >"$XDG_CONFIG_HOME/glimagents/config.json"
printf '[General]\nIslandMode=Always\nIslandLiveActivities=true\n' >"$XDG_CONFIG_HOME/glimagents/defaults.ini"

"$program" --simulate >"$work/simulate.log" 2>&1 &
pids+=($!)
find_window '^Glimagents Office$' >/dev/null || fail "no simulated office window within $patience s"
displayed() { "$dunstctl" count displayed; }
notified() { [ "$(displayed)" -gt 0 ]; }
wait_until notified || fail "no notification within $patience s"
# The requests keep coming for a while: still one notification, updated in place.
sleep 4
[ "$(displayed)" -eq 1 ] || fail "$(displayed) notifications shown, not the one live notification"
visible_island() { "$xdotool" search --onlyvisible --name '^Glimagents Island$' 2>/dev/null || true; }
[ -z "$(visible_island)" ] || fail "the island window shows beside the live notification"
"$import" -window root "$shots/live-notification.png"

# Its default action: the HUD on the oldest request.
"$dunstctl" action 0
hud=$(find_window '^Glimagents HUD$') || fail "the live notification's action showed no HUD"
# For the picture: the HUD fits itself to its rows once they are drawn.
wait_until_at_rest "$hud" || fail "the HUD did not come to rest"
"$import" -window root "$shots/live-notification-hud.png"
"$xdotool" key Escape

# The user's close keeps it and the island away for those requests.
"$dunstctl" close
# Three seconds in which neither may come back.
sleep 3
[ "$(displayed)" -eq 0 ] || fail "closing the live notification left or brought $(displayed) notifications"
[ -z "$(visible_island)" ] || fail "the island window showed after the live notification was closed"
"$import" -window root "$shots/live-notification-closed.png"
echo "live notification under Xvfb: ok"
