#!/usr/bin/env bash
# The Watch demonstration on a real X server with a window manager, by keys alone: Ctrl+Alt+Space
# shows the HUD, Tab pins the demonstration's session and w opens the watcher picker over the HUD;
# 2 chooses the demonstration's watcher, Return confirms and Return again consents, and the HUD says
# "Watched by Demo Watcher". Back on the list, y approves the session's request, the watcher writes its letter, and
# "Read Watch letter…" in the window's menu opens "A letter from Demo Watcher"; Return marks it read
# and the ledger's end note is gone.
# Screenshots for a person to look at.
# Usage: watch-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

mkdir -p "$XDG_CONFIG_HOME/glimagents" "$work/tmp"
echo '{"watch":{"enabled":true}}' >"$XDG_CONFIG_HOME/glimagents/config.json"
# The demonstration keeps its profile, and so its ledger, in a folder of its own under TMPDIR.
export TMPDIR=$work/tmp
ledger() { find "$TMPDIR" -path '*/watch/ledger.json' 2>/dev/null | head -n1; }
visible_window_named() {
  found=$("$xdotool" search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
  [ -n "$found" ]
}
# The shown window named $1, within the patience.
shown_window() {
  wait_until visible_window_named "$1" || return 1
  echo "$found"
}
ledger_holds() {
  file=$(ledger)
  [ -n "$file" ] && grep -q "$1" "$file"
}
until_ledger_holds() { wait_until ledger_holds "$1"; }
has_keyboard() { [ "$("$xdotool" getactivewindow 2>/dev/null || true)" = "$1" ]; }
window_gone() { ! "$xdotool" search --onlyvisible --name "$1" >/dev/null 2>&1; }

"$program" --simulate --supervise >"$work/demo.log" 2>&1 &
pids+=($!)
program_pid=$!
office=$(find_window '^Glimagents Watch Demo$') || fail "no demonstration window within $patience s"
wait_until office_shows_sessions || fail "the demonstration showed no session within $patience s"

# 1. The HUD, its session pinned, and the picker over it.
"$xdotool" key ctrl+alt+space
hud=$(shown_window '^Glimagents HUD$') || fail "Ctrl+Alt+Space showed no HUD"
wait_until has_keyboard "$hud" || fail "the HUD did not take the keyboard"
"$xdotool" key Tab
shown_window '^Glimagents Queue Detail$' >/dev/null || fail "Tab pinned no session"
"$xdotool" key w
picker=$(shown_window '^Who should watch Demo Worker\?$') || fail "w opened no watcher picker"
wait_until has_keyboard "$picker" || fail "the watcher picker did not take the keyboard"
"$import" -window root "$shots/watch-1-picker.png"
"$xdotool" key 2
"$xdotool" key Return
consent=$(shown_window '^Demo Watcher will read this Demo Worker session$') || fail "no consent dialog"
wait_until has_keyboard "$consent" || fail "the consent dialog did not take the keyboard"
"$import" -window root "$shots/watch-2-consent.png"
"$xdotool" key Return
until_ledger_holds '"demo-watcher"' || fail "the ledger holds no selection by the watcher"
wait_until window_gone '^Demo Watcher will read this Demo Worker session$' || fail "the consent dialog stayed"
"$import" -window root "$shots/watch-3-watched.png"

# 2. The session's request, approved from the HUD; the watcher's letter follows. The request comes
# 2 s after the watch begins, and the HUD's list shows it with its green Approve button.
"$xdotool" search --onlyvisible --name '^Glimagents HUD$' >/dev/null 2>&1 || "$xdotool" key ctrl+alt+space
hud=$(shown_window '^Glimagents HUD$') || fail "Ctrl+Alt+Space showed no HUD"
wait_until has_keyboard "$hud" || fail "the HUD did not take the keyboard"
# Green, as the Approve button is, on more than 0.4 % of the HUD; its list shows nothing else green.
# The HUD is translucent, so it is read from the screen where it stands.
lists_request() {
  eval "$("$xdotool" getwindowgeometry --shell "$hud")"
  "$import" -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" "$work/hud.png" 2>/dev/null || return 1
  [ "$(convert "$work/hud.png" -colorspace HSB -fx 'abs(u.r - 0.36) < 0.06 && u.g > 0.3' \
    -format '%[fx:mean > 0.004]' info: 2>/dev/null)" = 1 ]
}
wait_until lists_request || fail "the HUD listed no request from the watched session"
"$import" -window root "$shots/watch-4-request.png"
# The pinned session's detail leaves the list's requests alone: back to the list first.
"$xdotool" key Escape
wait_until window_gone '^Glimagents Queue Detail$' || fail "Escape left the session's detail open"
"$xdotool" key y
until_ledger_holds '"endNotes":\[{' || fail "no Watch letter reached the ledger: $(cat "$(ledger)")"
# For the picture: the office draws the carried letter a moment after the ledger holds it.
sleep 2
"$import" -window root "$shots/watch-5-letter-carried.png"

# 3. The menu's entry opens the letter; Return marks it read.
"$xdotool" search --onlyvisible --name '^Glimagents HUD$' >/dev/null 2>&1 && "$xdotool" key Escape
"$xdotool" windowactivate --sync "$office" 2>/dev/null || true
program_windows() { "$xdotool" search --onlyvisible --pid "$program_pid" 2>/dev/null | sort; }
listed=$(program_windows)
"$xdotool" mousemove --window "$office" 97 8 click 1
# The menu is a window without a name, of the program's own; it takes the keys as it shows.
menu_opened() { menu=$(comm -13 <(echo "$listed") <(program_windows) | head -n1); [ -n "$menu" ]; }
wait_until menu_opened || fail "a click on the menu bar opened no menu"
wait_until_at_rest "$menu" || fail "the menu did not come to rest"
"$import" -window root "$shots/watch-6-menu.png"
"$xdotool" key Down Down Return
letter=$(shown_window '^A letter from Demo Watcher$') || fail "\"Read Watch letter…\" opened no letter"
wait_until has_keyboard "$letter" || fail "the letter did not take the keyboard"
"$import" -window root "$shots/watch-7-letter.png"
"$xdotool" key Return
until_ledger_holds '"endNotes":\[\]' || fail "the end note is still in the ledger: $(cat "$(ledger)")"
echo "watch under xvfb: passed"
