#!/usr/bin/env bash
# The Watch page of the real program's settings on an X server under openbox, the office windowed,
# Watch on in config.json beside keys this build does not know, and a ledger holding one repository
# rule and one allowed pair: Ctrl+Comma and the sidebar reach "Watch", 7 typed in "Each session"
# and "Save budgets" leave watch.callsPerSession 7 with the unknown keys intact, and "Revoke" takes
# the pair out of the ledger. Screenshots for a person to look at. Exits 77 (skipped) without the
# tools.
# Usage: settings-watch-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool>
#        <import> <dbus-daemon> <python3>
set -euo pipefail
source "$(dirname "$0")/settings-profile.sh" "$@"
source "$(dirname "$0")/window-pictures.sh"

state=$work/glim-state
ledger=$state/watch/ledger.json
export GLIMAGENTS_CONFIG=$config
mkdir -p "$state/watch"
chmod 700 "$state"
printf '{"stateDirectoryPath": "%s", "futureKey": {"a": 1}, "watch": {"enabled": true, "laterKey": "kept"}}\n' \
  "$state" >"$config"
# The ledger as the Watch ledger writes it (dates in seconds since 2001).
"$python" - "$ledger" "$HOME" <<'PY'
import json, sys
path, home = sys.argv[1], sys.argv[2]
codex = {"harness": {"rawValue": "codex"}, "model": "gpt-5-mini", "recipient": "OpenAI"}
json.dump({"version": 1,
           "pairs": [{"source": {"rawValue": "claude-code"}, "watcher": {"rawValue": "codex"},
                      "recipient": "OpenAI"}],
           "selections": [], "sessionSpend": [], "dailySpend": {}, "endNotes": [],
           "repositoryRules": [{"id": "6F1C2A4E-3B7D-4C89-9A51-2E0D8B7F4C13",
                                "repository": "file://" + home + "/src/lantern",
                                "source": {"rawValue": "claude-code"}, "provider": codex,
                                "createdAt": 820000000.0}]},
          open(path, "w"))
PY
chmod 600 "$ledger"

budget_saved() {
  "$python" - "$config" "$1" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
assert document["watch"]["callsPerSession"] == int(sys.argv[2]), document
assert document["watch"]["laterKey"] == "kept" and document["watch"]["enabled"] is True, document
assert document["futureKey"] == {"a": 1}, document
PY
}
pairs_are() {
  "$python" - "$ledger" "$1" <<'PY'
import json, sys
assert len(json.load(open(sys.argv[1]))["pairs"]) == int(sys.argv[2])
PY
}
click() { "$xdotool" mousemove --window "$window" "$1" "$2" click 1; }

open_settings

# 1. The seventh row, under the "AGENT OVERSIGHT" heading after Explain: rows are 31 points apart
# from 48, and the heading takes 27.
click 60 261
within shown "Watch" || fail "the Watch row did not open Watch"
# The page fills its spent counts from the ledger a moment after it shows, and redraws after each
# change: the picture and the clicks at its rows wait until it has come to rest.
wait_until_drawn "$window" || fail "the Watch page did not come to rest"
"$import" -window "$window" "$shots/settings-watch.png"

# 2. 7 in "Each session", then "Save budgets".
click 437 476
"$xdotool" key ctrl+a
"$xdotool" type --delay 50 7
click 429 568
within budget_saved 7 2>/dev/null || { budget_saved 7 || true; fail "the session budget was not saved as 7"; }
pairs_are 1 || fail "the ledger changed before anything was revoked"

# 3. "Revoke" on the pair, beside its title of two lines, takes it out of the ledger and off the page.
wait_until_drawn "$window" || fail "the Watch page did not come to rest after the save"
before=$(picture_of "$window")
click 741 580
within pairs_are 0 2>/dev/null || fail "revoking the pair left it in the ledger: $(cat "$ledger")"
within changed_from "$window" "$before" || fail "the Watch page did not redraw after the revoke"
wait_until_drawn "$window" || fail "the Watch page did not come to rest after the revoke"
"$import" -window "$window" "$shots/settings-watch-revoked.png"
echo "settings-watch-under-xvfb: all steps passed; screenshots in $shots"
