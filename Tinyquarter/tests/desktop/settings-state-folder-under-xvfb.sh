#!/usr/bin/env bash
# The real program started with GLIMAGENTS_STATE_DIR over a config.json written by hand, without a
# state folder and with a number of a key this build does not know: one change typed into the
# settings window is saved, the number keeps its spelling and the launch's state folder is not
# written into the file. Exits 77 (skipped) without the tools.
# Usage: settings-state-folder-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <python3>
set -euo pipefail
source "$(dirname "$0")/settings-profile.sh" "$@"

mkdir -p "$work/elsewhere"
export GLIMAGENTS_STATE_DIR=$work/elsewhere
printf '{"zz": {"n": 2.50}, "approvalReminders": {"enabled": true, "minutes": [2, 5, 15]}}\n' >"$config"

minutes_saved() {
  "$python" - "$config" <<'PY'
import json, sys
assert json.load(open(sys.argv[1]))["approvalReminders"]["minutes"] == [1, 3]
PY
}

open_settings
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
