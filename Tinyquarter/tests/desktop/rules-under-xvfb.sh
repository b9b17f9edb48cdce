#!/usr/bin/env bash
# The settings window of the real program on an X server under openbox, the office windowed, with
# nine always-allow rules on disk: the Approvals, Rules and Explain pages are reached from the
# sidebar, the filter line shows over nine rules, and the remove button of a rule takes that rule,
# and only it, out of approval-rules.json. Screenshots for a person to look at. Exits 77 (skipped)
# without the tools.
# Usage: rules-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <python3>
set -euo pipefail
source "$(dirname "$0")/settings-profile.sh" "$@"
source "$(dirname "$0")/window-pictures.sh"

state=$work/glim-state
rules=$state/approval-rules.json
export GLIMAGENTS_CONFIG=$config
mkdir -p "$state"
chmod 700 "$state"
printf '{"stateDirectoryPath": "%s", "futureKey": 1}\n' "$state" >"$config"
# Nine rules in two repositories, as the rule store writes them (dates in seconds since 2001).
"$python" - "$rules" "$HOME" <<'PY'
import json, sys, uuid
path, home = sys.argv[1], sys.argv[2]
commands = ["npm test", "npm run lint -- --fix", "git status --short", "git diff --stat", "make check",
            "cargo build", "cargo test", "pytest -q tests/unit", "go vet ./..."]
rules = []
for index, command in enumerate(commands):
    rule = {"id": str(uuid.uuid4()).upper(),
            "repository": "file://" + home + ("/src/app" if index < 5 else "/src/tools"),
            "harness": {"rawValue": "claude-code"}, "harnessName": "Claude Code",
            "match": "prefix" if command.startswith("cargo") else "exact",
            "command": command, "createdAt": 820000000.0 - index * 3600}
    if index % 2 == 0:
        rule["lastUsedAt"] = 820000000.0 + index * 60
    rules.append(rule)
json.dump({"version": 1, "rules": rules}, open(path, "w"))
PY
chmod 600 "$rules"

rule_count_is() {
  "$python" - "$rules" "$1" <<'PY'
import json, sys
assert len(json.load(open(sys.argv[1]))["rules"]) == int(sys.argv[2])
PY
}
# Sidebar rows are 31 points apart from 48; the "AGENT OVERSIGHT" heading comes before Explain.
row() { "$xdotool" mousemove --window "$window" 60 "$1" click 1; }

open_settings

# Each page fills from its files a moment after it shows: its picture waits until it has drawn,
# and the click at one of its rows until that row is there.

# 1. Approvals: the history, the status and Away's standing instructions.
row 110
within shown "Approvals" || fail "the third row did not open Approvals"
wait_until_drawn "$window" || fail "the Approvals page did not come to rest"
"$import" -window "$window" "$shots/settings-approvals.png"

# 2. Rules: nine rules in two groups under the filter line.
row 172
within shown "Rules" || fail "the fifth row did not open Rules"
# The first row's remove button, right of "make check": a dark circle where the page has at most
# grey text before its rules come.
within drawn "$window" 12x12+768+190 0.15 || fail "the Rules page showed no rule"
wait_until_drawn "$window" || fail "the Rules page did not come to rest"
"$import" -window "$window" "$shots/settings-rules.png"
rule_count_is 9 || fail "the rules file changed before anything was removed"
rules_picture=$(picture_of "$window")

# 3. The remove button of the first row, "make check" (the latest used), takes exactly that rule
# out of the file and off the page.
"$xdotool" mousemove --window "$window" 774 196 click 1
within rule_count_is 8 2>/dev/null || fail "removing a rule did not leave 8 rules in the file"
"$python" - "$rules" "$config" <<'PY'
import json, sys
commands = sorted(rule["command"] for rule in json.load(open(sys.argv[1]))["rules"])
assert commands == sorted(["npm test", "npm run lint -- --fix", "git status --short", "git diff --stat",
                           "cargo build", "cargo test", "pytest -q tests/unit", "go vet ./..."]), commands
assert json.load(open(sys.argv[2]))["futureKey"] == 1
PY
within changed_from "$window" "$rules_picture" || fail "the page did not redraw after the removal"
wait_until_drawn "$window" || fail "the Rules page did not come to rest after the removal"
"$import" -window "$window" "$shots/settings-rules-removed.png"

# 4. Explain: each harness with its provider.
row 230
within shown "Explain" || fail "the Explain row did not open Explain"
wait_until_drawn "$window" || fail "the Explain page did not come to rest"
"$import" -window "$window" "$shots/settings-explain.png"
echo "rules-under-xvfb: all steps passed; screenshots in $shots"
