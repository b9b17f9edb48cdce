#!/usr/bin/env bash
# The settings window of the real program on an X server under openbox, the office windowed:
# Ctrl+Comma opens it on "Reminders and holds", focused; the sidebar reaches Privacy and About with
# a click and the arrow keys; minutes typed with Return are saved with the file's unknown keys
# kept; with a malformed file the same edit shows the alert and leaves the file byte for byte.
# Screenshots for a person to look at. Exits 77 (skipped) without the tools.
# Usage: settings-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <python3>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 python=$8

missing=()
for tool in "$xvfb" "$openbox" "$xdotool" "$import" "$dbus" "$python"; do
  [ -x "$tool" ] || missing+=("$(basename "${tool%-NOTFOUND}" | sed 's/^GLIM_TOOL_//')")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "SKIP: needs ${missing[*]}"
  exit 77
fi

source "$(dirname "$0")/desktop-session.sh"

settings=$XDG_CONFIG_HOME/glimagents
config=$settings/config.json
export GLIMAGENTS_CONFIG=$config
mkdir -p "$settings"
printf '[General]\nPresentationMode=windowed\n' >"$settings/defaults.ini"
cat >"$config" <<'JSON'
{"futureKey": {"a": [1, 2]}, "approvalReminders": {"enabled": true, "minutes": [2, 5, 15], "extra": "kept"},
 "watch": {"futureKey": true}, "knockEscalationSeconds": -5}
JSON

within() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; "$@"; }
active_is() { [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$1" ]; }
named() { "$xdotool" search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(named "$1")" ]; }
minutes_are() {
  "$python" - "$config" "$1" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
assert document["approvalReminders"]["minutes"] == json.loads(sys.argv[2]), document
assert document["approvalReminders"]["extra"] == "kept"
assert document["futureKey"] == {"a": [1, 2]} and document["watch"]["futureKey"] is True
assert document["knockEscalationSeconds"] == -5
PY
}
# Types into the minutes field of the Reminders page and presses Return.
type_minutes() {
  "$xdotool" mousemove --window "$window" 640 151 click --repeat 3 1
  sleep 0.3
  "$xdotool" key ctrl+a
  "$xdotool" type --delay 30 "$1"
  "$xdotool" key Return
}

"$program" >"$work/program.out" 2>"$work/program.log" &
pids+=($!)
office=$(find_window '^Glimagents Office$') || fail "no office window within 10 s"
sleep 1

# 1. Ctrl+Comma on the office opens the settings, focused.
"$xdotool" windowactivate --sync "$office" 2>/dev/null || true
"$xdotool" key --window "$office" ctrl+comma
within shown "Reminders and holds" || fail "Ctrl+Comma opened no window named Reminders and holds"
window=$(named "Reminders and holds")
within active_is "$window" || fail "the settings window is not active"
sleep 0.5
"$import" -window "$window" "$shots/settings-reminders.png"

# 2. A click on the first row, then Down, reaches Privacy and then About.
"$xdotool" mousemove --window "$window" 60 48 click 1
"$xdotool" key Down
within shown "Privacy" || fail "Down from the first row did not reach Privacy"
sleep 0.3
"$import" -window "$window" "$shots/settings-privacy.png"
"$xdotool" key Down
within shown "About" || fail "Down from Privacy did not reach About"
sleep 0.3
"$import" -window "$window" "$shots/settings-about.png"

# 3. Minutes typed with Return are saved, and the keys this build does not know stay.
"$xdotool" mousemove --window "$window" 60 48 click 1
within shown "Reminders and holds" || fail "the first row did not bring Reminders back"
type_minutes "1, 3"
within minutes_are "[1, 3]" 2>/dev/null || { minutes_are "[1, 3]" || true; fail "the minutes were not saved as [1, 3]"; }

# 4. With a malformed file the same edit shows the alert and changes nothing.
printf '{"approvalReminders": ' >"$config"
before=$(sha256sum "$config")
type_minutes "4, 8"
sleep 1.5
"$import" -window root "$shots/settings-alert.png"
[ "$(sha256sum "$config")" = "$before" ] || fail "the malformed file was changed"
grep -q "could not be read" "$work/program.log" || fail "the unreadable file was not logged"
echo "settings-under-xvfb: all four steps passed; screenshots in $shots"
