#!/usr/bin/env bash
# The settings' General page of the real program on an X server under openbox's own
# configuration, the office windowed, config.json holding keys this build does not know. Each
# change takes effect at once: Ctrl+Alt+O recorded in the office-hotkey field is saved with the
# unknown keys and brings the minimised office back; Alt+Space, openbox's own key, is refused with
# the alert and the file unchanged; with a malformed file a recorded key alerts and leaves it byte
# for byte; "Floating Office" replaces the office window by the floating office; the Pi icon
# changes the windows' _NET_WM_ICON. A tray (trayer) runs, as the floating layouts need one.
# Screenshots for a person to look at. Exits 77 (skipped) without the tools.
# Usage: settings-general-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <python3> <trayer>
set -euo pipefail
trayer=$9
source "$(dirname "$0")/settings-profile.sh" "$@" "$(command -v xprop || echo xprop-NOTFOUND)"
source "$(dirname "$0")/window-pictures.sh"

export GLIMAGENTS_CONFIG=$config
cat >"$config" <<'JSON'
{"futureKey": {"a": [1, 2]}, "watch": {"futureKey": true}, "globalHotkey": "ctrl+opt+space",
 "officeHotkey": "ctrl+opt+shift+space"}
JSON

office_hotkey_is() {
  "$python" - "$config" "$1" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
assert document["officeHotkey"] == sys.argv[2], document
assert document["futureKey"] == {"a": [1, 2]} and document["watch"]["futureKey"] is True, document
PY
}
# The page scrolled to its end: the hot-key rows are its last two, 48 points each, above the
# 16-point margin; the fields sit 14 points in from the right. The page redraws at its new place
# a moment after the wheel, and a field shows that it records a moment after the click: what
# follows waits until the rows under the island's preview, which moves, have come to rest.
height() { "$xdotool" getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p'; }
below_preview() { echo "816x300+0+$(($(height) - 300))"; }
to_hotkeys() {
  "$xdotool" windowactivate --sync "$window" 2>/dev/null || true
  "$xdotool" mousemove --window "$window" 480 300 click --repeat 20 5
  wait_until_drawn "$window" "$(below_preview)" || fail "the page did not come to rest at its end"
}
click_field() {
  to_hotkeys
  local middle field before
  middle=$(($(height) - $1))
  field=200x30+570+$((middle - 15))
  before=$(picture_of "$window" "$field")
  "$xdotool" mousemove --window "$window" 694 "$middle" click 1
  within changed_from "$window" "$before" "$field" || fail "the hot-key field did not start recording"
  wait_until_drawn "$window" "$field" || fail "the hot-key field did not come to rest"
}
click_office_field() { click_field 40; }
click_hud_field() { click_field 89; }
# A window of the program as tall as an office, other than the settings window and the bar; sets
# $floating to it.
floating_office_shown() {
  local id
  for id in $("$xdotool" search --onlyvisible --pid "$program_pid" 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    [ "$("$xdotool" getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')" -ge 400 ] && floating=$id && return 0
  done
  return 1
}
# The icon's numbers, not xprop's picture of it: two accents can draw the same picture.
icon_of() { xprop -id "$1" -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON 2>/dev/null | sha256sum; }

"$trayer" --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
find_window '^panel$' >/dev/null || fail "trayer showed no panel within $patience s"
windows_shown() { "$xdotool" search --onlyvisible --pid "$program_pid" 2>/dev/null | wc -l; }
more_windows_than() { [ "$(windows_shown)" -gt "$1" ]; }
no_more_windows_than() { [ "$(windows_shown)" -le "$1" ]; }
open_settings
within active_is "$window" || fail "the settings window is not active"
"$import" -window "$window" "$shots/settings-general.png"

# 1. Ctrl+Alt+O recorded in the office field is saved with the unknown keys, and brings the
# minimised office back at once.
click_office_field
"$import" -window "$window" "$shots/settings-general-recording.png"
"$xdotool" key ctrl+alt+o
within office_hotkey_is "ctrl+opt+o" 2>/dev/null || { office_hotkey_is "ctrl+opt+o" || true; fail "Ctrl+Alt+O was not saved"; }
# The key is taken from the X server as the field stops recording, which its picture shows.
wait_until_drawn "$window" "$(below_preview)" || fail "the page did not come to rest after the recording"
"$xdotool" windowminimize "$office"
within hidden "Glimagents Office" || fail "the office window did not minimise"
"$xdotool" key ctrl+alt+o
within shown "Glimagents Office" || fail "Ctrl+Alt+O did not bring the office back"

# 2. Alt+Space is openbox's window menu: refused with the alert, the file unchanged.
before=$(sha256sum <"$config")
click_hud_field
count=$(windows_shown)
"$xdotool" key alt+space
within more_windows_than "$count" || fail "no alert for Alt+Space"
# A moment in which the file must stay as it is.
sleep 0.5
"$import" -window root "$shots/settings-hotkey-taken.png"
[ "$(sha256sum <"$config")" = "$before" ] || fail "the refused Alt+Space changed the file"
"$xdotool" key Return
within no_more_windows_than "$count" || fail "Return left the alert for Alt+Space open"

# 3. With a malformed file a recorded key alerts and leaves the file byte for byte.
good=$(cat "$config")
printf '{"officeHotkey": ' >"$config"
before=$(sha256sum <"$config")
click_office_field
count=$(windows_shown)
"$xdotool" key ctrl+alt+j
within more_windows_than "$count" || fail "no alert for the malformed file"
# A moment in which the file must stay as it is.
sleep 0.5
"$import" -window root "$shots/settings-general-unreadable.png"
[ "$(sha256sum <"$config")" = "$before" ] || fail "the malformed file was changed"
"$xdotool" key Return
within no_more_windows_than "$count" || fail "Return left the alert for the malformed file open"
printf '%s' "$good" >"$config"
# Opened again, the window reads the mended file.
"$xdotool" windowactivate --sync "$office" 2>/dev/null || true
within active_is "$office" || fail "the office window is not active"
"$xdotool" key --window "$office" ctrl+comma
settings_active() { active_is "$(named General)"; }
within settings_active || fail "Ctrl+Comma did not bring the settings window back"

# 4. "Floating Office" replaces the office window by the floating office.
"$xdotool" windowactivate --sync "$window" 2>/dev/null || true
# Back at the top, the layout box is where the wheel left other rows.
layout_box=130x30+645+112
before=$(picture_of "$window" "$layout_box")
"$xdotool" mousemove --window "$window" 480 300 click --repeat 20 4
within changed_from "$window" "$before" "$layout_box" || fail "the page did not scroll back to its top"
wait_until_drawn "$window" "$layout_box" || fail "the page did not come to rest at its top"
listed=$("$xdotool" search --onlyvisible --pid "$program_pid" 2>/dev/null | sort)
"$xdotool" mousemove --window "$window" 724 126 click 1
# The list is a window without a name, of the program's own.
list_opened() {
  list=$(comm -13 <(echo "$listed") <("$xdotool" search --onlyvisible --pid "$program_pid" 2>/dev/null | sort) | head -n1)
  [ -n "$list" ]
}
within list_opened || fail "the layout box opened no list"
wait_until_drawn "$list" || fail "the layout list did not come to rest"
"$import" -window root "$shots/settings-general-layouts.png"
# The list opens with the current item over the box, so Floating Office is two rows above it.
"$xdotool" mousemove --window "$window" 700 82 click 1
within hidden "Glimagents Office" || fail "the office window stayed after Floating Office"
within floating_office_shown || fail "no floating office after Floating Office"
# For the picture: the floating office draws its room a moment after it shows.
within drawn "$floating" 300x200+50+100 || fail "the floating office drew no room"
wait_until_at_rest "$floating" || fail "the floating office did not come to rest"
"$import" -window root "$shots/settings-general-floating.png"

# 5. The Pi icon becomes every window's icon. The floating office stays above, so the settings
# window moves clear of it first.
"$xdotool" windowmove "$window" 0 30
"$xdotool" windowactivate --sync "$window" 2>/dev/null || true
# The window manager moves it a moment later, and the click must land on its new place.
moved_clear() { [ "$("$xdotool" getwindowgeometry --shell "$window" | sed -n 's/^X=//p')" -lt 100 ]; }
within moved_clear || fail "the settings window did not move to the left edge"
wait_until_at_rest "$window" || fail "the settings window did not come to rest at the left edge"
icon_before=$(icon_of "$window")
"$xdotool" mousemove --window "$window" 616 206 click 1
icon_changed() { [ "$(icon_of "$window")" != "$icon_before" ]; }
within icon_changed || fail "the Pi icon did not change the window's _NET_WM_ICON"
pi_remembered() { grep -q '^appIconChoice=pi$' "$settings/defaults.ini"; }
within pi_remembered || fail "the Pi icon was not remembered: $(cat "$settings/defaults.ini")"
"$import" -window "$window" "$shots/settings-general-pi.png"

# The rules on disk and their removal are the Rules page's own test.
echo "settings-general-under-xvfb: all steps passed; screenshots in $shots"
