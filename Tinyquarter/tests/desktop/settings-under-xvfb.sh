#!/usr/bin/env bash
# The settings window of the real program on an X server under openbox, the office windowed:
# Ctrl+Comma opens it on "General", focused; the second row shows the harnesses' facts; the
# VS Code launcher of Codex (a stand-in extension folder) is wanted, set up and switched off again
# from the page; the sidebar reaches every page with a click and the arrow keys; minutes typed with Return are saved with the file's unknown keys
# kept; with a malformed file the same edit shows the alert and leaves the file byte for byte.
# Screenshots for a person to look at. Exits 77 (skipped) without the tools.
# Usage: settings-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <python3>
set -euo pipefail
source "$(dirname "$0")/settings-profile.sh" "$@"
source "$(dirname "$0")/window-pictures.sh"

export GLIMAGENTS_CONFIG=$config
cat >"$config" <<'JSON'
{"futureKey": {"a": [1, 2]}, "approvalReminders": {"enabled": true, "minutes": [2, 5, 15], "extra": "kept"},
 "watch": {"futureKey": true}, "knockEscalationSeconds": -5, "enabledAdapters": ["codex"]}
JSON
# VS Code's settings and a stand-in of the Codex extension with its own executable.
vscode_settings=$XDG_CONFIG_HOME/Code/User/settings.json
extension_cli=$HOME/.vscode/extensions/openai.chatgpt-26.5.1-linux-x64/bin/linux-$(uname -m)/codex
mkdir -p "$(dirname "$vscode_settings")" "$(dirname "$extension_cli")"
printf '{\n  // mine\n  "editor.fontSize": 13,\n}\n' >"$vscode_settings"
printf '#!/bin/sh\nexit 0\n' >"$extension_cli"
original_settings=$(sha256sum <"$vscode_settings")
chmod 755 "$extension_cli"
launcher=$HOME/.local/share/glimagents/vscode/glim-codex

# A sheet over the settings window: the active window, named after the program.
sheet_shown() { sheet=$("$xdotool" getactivewindow 2>/dev/null || true); [ -n "$sheet" ] && [ "$sheet" != "$window" ] &&
  [ "$("$xdotool" getwindowname "$sheet")" = "Glimagents" ]; }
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
  "$xdotool" key ctrl+a
  "$xdotool" type --delay 30 "$1"
  "$xdotool" key Return
}

# 1. Ctrl+Comma on the office opens the settings on General, focused; the second row shows
# Harnesses, and the facts follow.
open_settings
within active_is "$window" || fail "the settings window is not active"
"$xdotool" mousemove --window "$window" 60 79 click 1
within shown "Harnesses" || fail "the second row did not show Harnesses"
"$import" -window "$window" "$shots/settings-harnesses-checking.png"
# Codex's status dot is grey while its check runs and coloured once it has a result; the rest of
# the page's checks end with it or just after. The dot's height follows the rows above it, whose
# text wraps by the length of the build's path, so the whole column of the status dots is read:
# the only other dot in it is Claude Code's, grey while disabled.
within coloured "$window" 8x220+249+300 || fail "the Harnesses page did not finish checking Codex"
wait_until_drawn "$window" || fail "the Harnesses page did not come to rest"
"$import" -window "$window" "$shots/settings-harnesses.png"
# Scrolled to its end and back by two steps, the page shows Codex's optional integration. The page
# redraws at each place a moment after the wheel: the clicks and pictures that follow wait until
# it has moved and come to rest.
scroll() {
  local before
  before=$(picture_of "$window")
  "$xdotool" mousemove --window "$window" 480 300 click --repeat "$1" "$2"
  within changed_from "$window" "$before" || fail "the wheel did not move the Harnesses page"
  wait_until_drawn "$window" || fail "the Harnesses page did not come to rest after the wheel"
}
to_option() {
  scroll 15 5
  scroll 2 4
}
to_option
"$import" -window "$window" "$shots/settings-harnesses-option.png"
# Scrolled from the end, the rows sit a fixed distance above the window's bottom edge, whatever
# height the tallest page gave the window.
above_bottom() { echo $(($("$xdotool" getwindowgeometry --shell "$window" | sed -n 's/^HEIGHT=//p') - $1)); }
points_at_launcher() { grep -q "\"chatgpt.cliExecutable\": *\"$launcher\"" "$vscode_settings"; }
# "Set Up…" beside the launcher, confirmed with Return, installs it and points VS Code at it.
"$xdotool" mousemove --window "$window" 727 "$(above_bottom 320)" click 1
within sheet_shown || fail "Set Up… opened no sheet"
"$import" -window root "$shots/settings-harnesses-option-sheet.png"
"$xdotool" key Return
within points_at_launcher || fail "Set Up did not point VS Code at the launcher: $(cat "$vscode_settings")"
[ -x "$launcher" ] || fail "no launcher at $launcher"
within active_is "$window" || fail "the settings window did not get the keyboard back from the sheet"
to_option
"$import" -window "$window" "$shots/settings-harnesses-option-on.png"
# Switched off, the wish is recorded and the launcher needs a repair; "Repair…" confirmed with
# Return gives VS Code its settings back byte for byte.
installation=$(dirname "$launcher")/installation.json
wish_before=$(sha256sum <"$installation")
"$xdotool" mousemove --window "$window" 259 "$(above_bottom 351)" click 1
wish_recorded() { [ "$(sha256sum <"$installation")" != "$wish_before" ]; }
within wish_recorded || fail "switching the option off recorded nothing in $installation"
# A moment in which VS Code's settings must stay as they are.
sleep 1.5
to_option
"$import" -window "$window" "$shots/settings-harnesses-option-off.png"
points_at_launcher || fail "switching the option off changed VS Code before the repair"
"$xdotool" mousemove --window "$window" 727 "$(above_bottom 315)" click 1
within sheet_shown || fail "Repair… opened no sheet"
"$xdotool" key Return
restored() { [ "$(sha256sum <"$vscode_settings")" = "$original_settings" ]; }
within restored || fail "the repair did not restore VS Code's settings: $(cat "$vscode_settings")"
within active_is "$window" || fail "the settings window did not get the keyboard back from the sheet"
to_option
"$import" -window "$window" "$shots/settings-harnesses-option-restored.png"

# 2. A click on the Harnesses row, then Down, reaches every later page in the sidebar's order.
"$xdotool" mousemove --window "$window" 60 79 click 1
"$xdotool" key Down
within shown "Approvals" || fail "Down from Harnesses did not reach Approvals"
"$xdotool" key Down
within shown "Reminders and holds" || fail "Down from Approvals did not reach Reminders and holds"
wait_until_drawn "$window" || fail "the Reminders page did not come to rest"
"$import" -window "$window" "$shots/settings-reminders.png"
for next in Rules Explain Privacy; do
  "$xdotool" key Down
  within shown "$next" || fail "Down did not reach $next"
done
wait_until_drawn "$window" || fail "the Privacy page did not come to rest"
"$import" -window "$window" "$shots/settings-privacy.png"
"$xdotool" key Down
within shown "About" || fail "Down from Privacy did not reach About"
wait_until_drawn "$window" || fail "the About page did not come to rest"
"$import" -window "$window" "$shots/settings-about.png"

# 3. Minutes typed with Return are saved, and the keys this build does not know stay.
"$xdotool" mousemove --window "$window" 60 141 click 1
within shown "Reminders and holds" || fail "the fourth row did not bring Reminders back"
type_minutes "1, 3"
within minutes_are "[1, 3]" 2>/dev/null || { minutes_are "[1, 3]" || true; fail "the minutes were not saved as [1, 3]"; }

# 4. With a malformed file the same edit shows the alert and changes nothing.
printf '{"approvalReminders": ' >"$config"
before=$(sha256sum "$config")
type_minutes "4, 8"
logged_unreadable() { grep -q "could not be read" "$work/program.log"; }
within logged_unreadable || fail "the unreadable file was not logged"
# A moment in which the edit must leave the file as it is.
sleep 1.5
"$import" -window root "$shots/settings-alert.png"
[ "$(sha256sum "$config")" = "$before" ] || fail "the malformed file was changed"
echo "settings-under-xvfb: all steps passed; screenshots in $shots"
