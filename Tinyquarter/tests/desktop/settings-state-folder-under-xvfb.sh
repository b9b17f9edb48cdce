#!/usr/bin/env bash
# The real program started with GLIMAGENTS_STATE_DIR over a config.json written by hand, without a
# state folder and with a number of a key this build does not know: one change typed into the
# settings window is saved, the number keeps its spelling and the launch's state folder is not
# written into the file. Exits 77 (skipped) without the tools.
# Usage: settings-state-folder-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <python3>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 python=$8

source "$(dirname "$0")/skip-without-tools.sh"
skip_without_tools "$xvfb" "$openbox" "$xdotool" "$import" "$dbus" "$python"

source "$(dirname "$0")/desktop-session.sh"

settings=$XDG_CONFIG_HOME/glimagents
config=$settings/config.json
mkdir -p "$settings" "$work/elsewhere"
export GLIMAGENTS_STATE_DIR=$work/elsewhere
printf '[General]\nPresentationMode=windowed\n' >"$settings/defaults.ini"
printf '{"zz": {"n": 2.50}, "approvalReminders": {"enabled": true, "minutes": [2, 5, 15]}}\n' >"$config"

named() { "$xdotool" search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(named "$1")" ]; }
active_is() { [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$1" ]; }
minutes_saved() {
  "$python" - "$config" <<'PY'
import json, sys
assert json.load(open(sys.argv[1]))["approvalReminders"]["minutes"] == [1, 3]
PY
}

"$program" >"$work/program.out" 2>"$work/program.log" &
pids+=($!)
office=$(find_window '^Glimagents Office$') || fail "no office window within $patience s"
"$xdotool" windowactivate --sync "$office" 2>/dev/null || true
wait_until active_is "$office" || fail "the office window is not active"
"$xdotool" key --window "$office" ctrl+comma
wait_until shown "General" || fail "Ctrl+Comma opened no window named General"
window=$(find_window "^General$") || fail "no settings window named General"
# The fourth row is Reminders and holds; its minutes field is the first of the page.
"$xdotool" mousemove --window "$window" 60 141 click 1
wait_until shown "Reminders and holds" || fail "the fourth row did not show Reminders and holds"
"$xdotool" mousemove --window "$window" 640 151 click --repeat 3 1
"$xdotool" key ctrl+a
"$xdotool" type --delay 30 "1, 3"
"$xdotool" key Return
wait_until minutes_saved 2>/dev/null || fail "the minutes were not saved: $(cat "$config")"
"$import" -window "$window" "$shots/settings-state-folder.png"

grep -Eq '"n" *: *2\.50([^0-9]|$)' "$config" || fail "2.50 lost its spelling: $(cat "$config")"
grep -q stateDirectoryPath "$config" && fail "the launch's state folder was written: $(cat "$config")"
[ -d "$GLIMAGENTS_STATE_DIR" ] && [ -n "$(ls -A "$GLIMAGENTS_STATE_DIR")" ] || fail "the program did not use $GLIMAGENTS_STATE_DIR"
echo "settings-state-folder-under-xvfb: the change is saved, 2.50 as written, no state folder; $(cat "$config")"
