#!/usr/bin/env bash
# Where the simulation's popover opens from a real tray that reserves no room on the screen:
# opened at once (the queue still empty or nearly), kept open while the simulation's requests
# fill it, opened by a notification's View, opened again on a full queue, and after the owner turns
# Busy (a banner grows it). Each time it lies inside the screen, its edge that faces the icon sits within the gap of the icon's
# edge, and it never covers the icon. Screenshots for a person.
# Usage: popover-placement-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <trayer> <width>x<height> <top|bottom> <dunst> <dunstctl>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 trayer=$8 screen_size=$9 edge=${10}
dunst=${11} dunstctl=${12}
shot_prefix="$shots/popover-$edge-$screen_size"

source "$(dirname "$0")/desktop-session.sh"
screen_width=${screen_size%x*} screen_height=${screen_size#*x}
gap=4

# trayer sets no strut unless asked, so the screen's whole area stays available around it. Started
# while openbox is still taking the screen, it may show nothing: it is started again then.
panel=
for _ in 1 2 3; do
  "$trayer" --edge "$edge" --align right --widthtype request --height 24 >>"$work/trayer.log" 2>&1 &
  pids+=($!)
  panel=$(find_window '^panel$') && break
  kill "${pids[-1]}" 2>/dev/null || true
done
[ -n "$panel" ] || fail "trayer showed no panel in three tries"

# dunst shows the notifications, left of the middle, clear of the tray and the popover, and keeps
# them until answered. Its context menu is the way to a notification's own actions: the "menu"
# picks the first one's View.
cat >"$work/pick-view.sh" <<PICK
#!/bin/sh
tee "$work/menu.log" | grep -m1 ',glim\.action\.view\]$' | tee "$work/picked.log"
PICK
chmod +x "$work/pick-view.sh"
start_dunst "$dunst" "$dunstctl" "origin = top-left" "offset = 200x200" "notification_limit = 3" \
  "dmenu = $work/pick-view.sh"
mkdir -p "$XDG_CONFIG_HOME/glimagents"
echo '{"notificationDwellSeconds": 0}' >"$XDG_CONFIG_HOME/glimagents/config.json"

"$program" --simulate >"$work/simulate.log" 2>&1 &
pids+=($!)
# The icon is the program's window inside trayer's panel; the group leader sits at the origin, and
# the floating bar and the office may reach into the panel's band too.
icon=
icon_shown() {
  eval "$("$xdotool" getwindowgeometry --shell "$panel" | sed 's/^/panel_/')"
  for candidate in $("$xdotool" search --class '^glimagents$' 2>/dev/null || true); do
    eval "$("$xdotool" getwindowgeometry --shell "$candidate" | sed 's/^/c_/')"
    [ "$c_X" -ge "$panel_X" ] && [ "$c_Y" -ge "$panel_Y" ] && [ $((c_X + c_WIDTH)) -le $((panel_X + panel_WIDTH)) ] &&
      [ $((c_Y + c_HEIGHT)) -le $((panel_Y + panel_HEIGHT)) ] && icon=$candidate
  done
  [ -n "$icon" ]
}
wait_until icon_shown || fail "no tray icon within $patience s"
eval "$("$xdotool" getwindowgeometry --shell "$icon" | sed 's/^/icon_/')"
if [ "$edge" = top ]; then click_y=4; else click_y=11; fi

# Fails unless the popover lies inside the screen, beside the icon's edge and off the icon.
check_placed() {
  local state=$1
  eval "$("$xdotool" getwindowgeometry --shell "$popover" | sed 's/^/pop_/')"
  local where="$state: popover at $pop_X,$pop_Y ${pop_WIDTH}x$pop_HEIGHT, icon at $icon_X,$icon_Y ${icon_WIDTH}x$icon_HEIGHT"
  [ "$pop_X" -ge 0 ] && [ "$pop_Y" -ge 0 ] && [ $((pop_X + pop_WIDTH)) -le "$screen_width" ] &&
    [ $((pop_Y + pop_HEIGHT)) -le "$screen_height" ] || fail "$where: not inside the $screen_size screen"
  if [ "$edge" = bottom ]; then distance=$((icon_Y - pop_Y - pop_HEIGHT)); else distance=$((pop_Y - icon_Y - icon_HEIGHT)); fi
  [ "$distance" -ge 0 ] && [ "$distance" -le "$gap" ] || fail "$where: $distance px from the icon's edge"
  [ $((pop_X + pop_WIDTH)) -le "$icon_X" ] || [ "$pop_X" -ge $((icon_X + icon_WIDTH)) ] ||
    [ $((pop_Y + pop_HEIGHT)) -le "$icon_Y" ] || [ "$pop_Y" -ge $((icon_Y + icon_HEIGHT)) ] ||
    fail "$where: covers the icon"
  echo "$where"
}
popover_shown() {
  popover=$("$xdotool" search --onlyvisible --name '^Glimagents Queue$' 2>/dev/null | head -n1 || true)
  [ -n "$popover" ]
}
popover_gone() { ! "$xdotool" search --onlyvisible --name '^Glimagents Queue$' >/dev/null 2>&1; }
has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$1" ]; }
# Whether none of the program's shown windows is a menu, by the type it gives its menus.
menu_gone() {
  local window
  for window in $("$xdotool" search --onlyvisible --class glimagents 2>/dev/null); do
    xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_MENU' && return 1
  done
  return 0
}
notification_shown() { [ "$("$dunstctl" count displayed)" -gt 0 ]; }
# The popover settles within a second of a change; geometry is read once it has come to rest.
# The program answers clicks on its icon only once its start-up has run: the first clicks may go unheard.
open_popover() {
  popover=
  for attempt in $(seq 8); do
    # A click during start-up may open the icon's menu, which then lies over the icon: Escape
    # closes it, and the next click waits for it to go.
    [ "$attempt" -gt 1 ] && "$xdotool" key Escape && { wait_until menu_gone || fail "Escape left the icon's menu open"; }
    # The office opens 12 px below the screen's top and may reach over the icon's lower half.
    "$xdotool" mousemove --window "$icon" 11 "$click_y" click 1
    # A second click while the first one's popover is still coming would close it again.
    patience=4 wait_until popover_shown && break
  done
  [ -n "$popover" ] || {
    "$import" -window root "$shot_prefix-unopened.png"
    fail "$1: clicks on the tray icon opened no popover within 30 s (screenshot $shot_prefix-unopened.png)"
  }
  wait_until has_keyboard "$popover" || fail "$1: the popover did not take the keyboard"
  wait_until_at_rest "$popover" || fail "$1: the popover did not come to rest"
}
close_popover() {
  "$xdotool" key Escape
  wait_until popover_gone || fail "Escape left the popover open"
}

# 1. Opened at once, before the simulation's first requests; 2. kept open while they arrive: they
# have when dunst shows the first notification, and the popover has come to rest after them.
open_popover "opening first"
check_placed "opened first"
"$import" -window root "$shot_prefix-first.png"
wait_until notification_shown || fail "no notification shown within $patience s"
wait_until_at_rest "$popover" || fail "the popover did not come to rest as the requests arrived"
check_placed "filled while open"
"$import" -window root "$shot_prefix-filled.png"
close_popover

# 3. Opened by the View of a notification dunst shows.
notification_shown || fail "the notification went away"
"$dunstctl" context
wait_until popover_shown || fail "a notification's View opened no popover within $patience s"
echo "View of the notification: $(cat "$work/picked.log")"
wait_until has_keyboard "$popover" || fail "the popover opened from a notification did not take the keyboard"
wait_until_at_rest "$popover" || fail "the popover opened from a notification did not come to rest"
check_placed "opened from a notification's View"
"$import" -window root "$shots/popover-from-notification-view-$edge-$screen_size.png"
close_popover

# 4. Opened again on the full queue.
open_popover "opening again"
check_placed "opened on a full queue"
"$import" -window root "$shot_prefix-full.png"

# 5. Busy, the second of the four owner segments across the popover's top row, adds its banner.
height_before=$pop_HEIGHT
"$xdotool" mousemove --window "$popover" $((12 + (pop_WIDTH - 24) * 3 / 8)) 22 click 1
# At its greatest height the popover takes the banner in without growing.
grown() {
  eval "$("$xdotool" getwindowgeometry --shell "$popover" | sed 's/^/pop_/')"
  [ "$pop_HEIGHT" -ne "$height_before" ]
}
patience=3 wait_until grown || true
wait_until_at_rest "$popover" || fail "the popover did not come to rest after Busy"
check_placed "after Busy (was $height_before high)"
"$import" -window root "$shot_prefix-busy.png"
echo "popover-placement-under-xvfb ($screen_size, tray at the $edge): every state placed; screenshots $shot_prefix-*.png"
