#!/usr/bin/env bash
# The HUD of the simulation on a real X server with a window manager: Ctrl+Alt+Space shows it
# with the keyboard; by keys alone "npm install stripe@14" of "Sim (injectable)" is approved, y on
# its "git push --force origin main" records nothing, and r, a typed reason and Return then deny
# it with that reason, both as the owner.
# Screenshots for a person to look at.
# Usage: hud-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7

source "$(dirname "$0")/desktop-session.sh"

history=$XDG_STATE_HOME/glimagents/simulate/answered-history.json
# One line per answered request: "<session> <outcome> <route> <reasonGiven>".
answers() {
  [ -f "$history" ] || return 0
  sed 's/"pending":.*//' "$history" |
    grep -o '"native":"[^"]*"\|"outcome":"[^"]*"\|"route":"[^"]*"\|"reasonGiven":[a-z]*' |
    sed 's/^"[a-zA-Z]*"://; s/"//g' | paste -d' ' - - - - || true
}
answer_count() { answers | wc -l; }
# Waits up to 3 s for the history to grow past $1 answers: under load a write can take that long,
# and a late one would be read as a refusal.
more_than() { [ "$(answer_count)" -gt "$1" ]; }
grew_past() {
  local patience=3
  wait_until more_than "$1"
}
# The answers recorded since the list $1 was taken.
added_since() { answers | grep -vxF -f <(printf '%s\n' "$1") || true; }

# 1. The hot key shows the HUD, which takes the keyboard.
open_simulated_hud "$program"
"$import" -window root "$shots/hud-opened.png"

# 2. The simulation's harnesses register in no fixed order, so the list does not either: settle
# the selected request by y; when y is refused, deny it with a typed reason, or by n where its
# harness takes no reason; until both of the injectable harness's shell requests are answered.
# The reason is in capitals and hyphens, which are no keys.
#
# r opens the reason field in the session pane beside the list. A reason typed where no field
# opened (a request answered in its own terminal offers none) ends in ⏎, which opens the
# session's detail or pane; esc goes back to the list.
hud_shown() { "$xdotool" search --onlyvisible --class glimagents 2>/dev/null | grep -qx "$hud"; }
hud_hidden() { ! hud_shown; }
bring_hud_back() {
  "$xdotool" key ctrl+alt+space
  wait_until hud_shown || true
}
detail_shown() { "$xdotool" search --onlyvisible --name '^Glimagents Queue Detail$' >/dev/null 2>&1; }
detail_hidden() { ! detail_shown; }
leave_detail() {
  if detail_shown; then
    "$xdotool" key Escape
    patience=1 wait_until detail_hidden || true
    # The detail can go by itself (its request settled) just before this Escape, which then puts
    # the HUD away: the hot key brings it back.
    hud_shown || bring_hud_back
  fi
}

reason=USE-A-FEATURE-BRANCH
approved=false denied=false refused_y=false reopened=0
deadline=$((SECONDS + 150))
for _ in $(seq 60); do
  $approved && $denied && break
  [ "$SECONDS" -lt "$deadline" ] || fail "the two requests were not settled within 150 s: $(answers)"
  # A loaded window manager now and then hands the keyboard to the office for a moment, which
  # puts the HUD away as any other window taking it does: the hot key brings it back, twice at most.
  if ! hud_shown; then
    reopened=$((reopened + 1))
    [ "$reopened" -le 2 ] || fail "the HUD closed early, a third time"
    bring_hud_back
    hud_shown || fail "the HUD closed early and its hot key did not bring it back"
  fi
  leave_detail
  before=$(answer_count) listed=$(answers)
  "$xdotool" key y
  if grew_past "$before"; then
    case "$(added_since "$listed")" in "sim-injectable-low-"*" approved owner false") approved=true ;; esac
    continue
  fi
  # y was refused: r opens the reason field, the reason goes into it and Return denies.
  "$xdotool" key r
  patience=1 wait_until detail_shown || true
  $denied || "$import" -window root "$shots/hud-composing.png"
  "$xdotool" type --delay 20 "$reason"
  "$xdotool" key Return
  if grew_past "$before"; then
    case "$(added_since "$listed")" in "sim-injectable-destructive-"*" denied owner true") denied=true; refused_y=true ;; esac
    continue
  fi
  leave_detail
  "$xdotool" key n
  if ! grew_past "$before"; then
    "$xdotool" key j
  fi
done
$approved || fail "npm install stripe@14 of Sim (injectable) was not approved by the owner: $(answers)"
$denied || fail "git push --force origin main of Sim (injectable) was not denied with a reason by the owner: $(answers)"
$refused_y || fail "y recorded an answer on the destructive request"
[ "$(answers | grep -c '^sim-injectable-destructive-')" -eq 1 ] ||
  fail "the destructive request was answered more than once: $(answers)"
"$import" -window root "$shots/hud-answered.png"

# 3. Escape hides it. Each Escape first leaves what the last answer left open (a reason field in
# the session pane beside the list, then the pane), so it takes at most three; one that does not
# hide it within 2 s left something else.
leave_detail
for _ in 1 2 3; do
  "$xdotool" key Escape
  patience=2 wait_until hud_hidden && break
done
! hud_shown || fail "three Escapes left the HUD open"
echo "hud-under-xvfb: all three steps passed; screenshots in $shots"
