#!/usr/bin/env bash
# The office tour in the real program on an X server under openbox, from a clean home with the
# pinned `claude` on PATH: Return walks first run up to "Try tutorial", which maps the practice
# office, the guide and the bubble and unmaps the first-run window. Dragging the bar past the
# right edge tucks the office into a tab at the right edge less 42, and a click on the tab brings
# it back. A click on the bar opens the practice request, y approves it; the office key hides the
# room, the HUD key opens the practice HUD, y answers there, Escape and the HUD key close it, and
# the office key brings the room back for the goodbye. Within 8 s every tour window is gone and
# first run shows its finish page; the agent's settings, the preferences and the state folder
# are as before, and a real `claude -p` request made before the tour still waits in the real
# queue, unanswered. Screenshots of every step, over a wallpaper, for a person to look at. Exits 77
# (skipped) without the tools.
# Usage: tour-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
#        <dbus-daemon> <claude>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 claude=$8

source "$(dirname "$0")/skip-without-tools.sh"
skip_without_tools "$xvfb" "$openbox" "$xdotool" "$import" "$dbus" "$claude"

source "$(dirname "$0")/desktop-session.sh"

settings=$XDG_CONFIG_HOME/glimagents
rm -f "$settings/first-run-complete"
bin=$work/bin
mkdir -p "$bin"
ln -s "$claude" "$bin/claude"
# A wallpaper, as a user has, so a window that paints black where it should be clear shows.
"$(dirname "$import")/display" -window root -size 1280x1024 gradient:'#6F8FAF-#3B5670' 2>>"$work/display.log" || true

within() { wait_until "$@"; }
named() { "$xdotool" search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(named "$1")" ]; }
gone() { [ -z "$(named "$1")" ]; }
active() { [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$1" ]; }
key() { "$xdotool" windowactivate --sync "$1" 2>/dev/null || true; "$xdotool" key --window "$1" "$2"; }
# turn_page <key> <step> <page>: the key pressed in the first-run window, and the page of that step
# in, as the row of dots under its footer says.
turn_page() {
  key "$welcome" "$1"
  wait_until shows_step "$welcome" "$2" || fail "$1 did not show the $3 page"
}
# The speech bubble of the step the tour is at, shown and come to rest after the guide's walk to it.
bubble_still() {
  local bubble
  bubble=$(named "Office tour")
  [ -n "$bubble" ] && window_at_rest "$bubble"
}
bubble_at_rest() {
  rest_place= rest_reads=0
  wait_until bubble_still || fail "no speech bubble came to rest"
}
# X, Y, WIDTH and HEIGHT of a window.
place_of() { eval "$("$xdotool" getwindowgeometry --shell "$1")"; }
office_height_is() { place_of "$(named "Practice office")"; [ "$HEIGHT" "$1" "$2" ]; }
# A press on (x, y) in the office $office, moved in steps by (dx, dy), and let go once the office
# has followed; with a fifth argument, a screenshot of that name just before letting go.
drag() {
  local x=$1 y=$2 dx=$3 dy=$4
  "$xdotool" mousemove "$x" "$y" mousedown 1
  for step in $(seq 1 12); do
    "$xdotool" mousemove $((x + dx * step / 12)) $((y + dy * step / 12))
    # A hand's pace: the program sees a drag, not a jump.
    sleep 0.03
  done
  wait_until_at_rest "$office" || fail "the office did not follow the drag"
  [ $# -lt 5 ] || shot "$5"
  "$xdotool" mouseup 1
  wait_until_at_rest "$office" || fail "the office did not come to rest where it was let go"
}
# The pictures are for a person, each taken once what changed it has come to rest.
shot() { "$import" -window root "$shots/tour-$1.png"; }

PATH="$bin:/usr/bin:/bin" "$program" >>"$work/program.out" 2>>"$work/program.log" &
pids+=($!)
within shown "Welcome to Glimagents" || fail "no welcome window within $patience s"
welcome=$(named "Welcome to Glimagents")
wait_until_at_rest "$welcome" || fail "the welcome window did not come to rest"
turn_page Return 2 choose
turn_page Return 3 review
within test -s "$HOME/.claude/settings.json" || fail "Set Up wrote no Claude Code settings"
# Every file the tour must leave alone: the agent's settings, the program's preferences and its
# state folder (spool and all), by content; not the heartbeat the running program keeps anyway.
fingerprint() {
  { sha256sum "$HOME/.claude/settings.json" "$XDG_CONFIG_HOME/glimagents/defaults.ini" 2>&1
    find "$XDG_STATE_HOME" -type f -not -path "*/recovery/diagnostics/*" -print0 | sort -z |
      xargs -0 -r sha256sum; } >"$work/$1"
}
# A real request started before the tour: the pinned `claude`, against a local model, asks to run
# a command through our hook and waits in the real queue.
python3 "$(dirname "$0")/tour-model-server.py" "$work/model.port" "$work/model.log" 2>>"$work/model-server.log" &
pids+=($!)
within test -s "$work/model.port" || fail "the model server did not start"
mkdir -p "$work/agent" "$work/agent-tmp"
(cd "$work/agent" && PATH=/usr/local/bin:/usr/bin:/bin ANTHROPIC_API_KEY=dummy TMPDIR=$work/agent-tmp \
  ANTHROPIC_BASE_URL=http://127.0.0.1:$(cat "$work/model.port") CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 \
  exec "$claude" -p "Make a file." >"$work/claude.out" 2>"$work/claude.log") &
agent=$!
pids+=($agent)
within grep -q ask "$work/model.log" || fail "claude asked the model nothing"
within test -s "$XDG_STATE_HOME/glimagents/events/claude-code.jsonl" || fail "claude's hook reached no Glimagents"
# The program is done with what the hook brought once the files stay the same for two seconds of
# reads; only then are they taken.
files_at_rest() {
  fingerprint rest-now
  if cmp -s "$work/rest-now" "$work/rest-last"; then rest_reads=$((rest_reads + 1)); else mv "$work/rest-now" "$work/rest-last"; rest_reads=0; fi
  [ "$rest_reads" -ge 20 ]
}
rest_reads=0
: >"$work/rest-last"
within files_at_rest || fail "the program's files did not come to rest after the hook"
fingerprint before
key "$welcome" Return

# 1. move: the practice office, the guide and the bubble; the first-run window goes.
within shown "Practice office" || fail "Try tutorial mapped no practice office"
within shown "Tour guide" || fail "no guide"
within shown "Office tour" || fail "no speech bubble"
within gone "Welcome to Glimagents" || fail "the first-run window stayed"
wait_until_at_rest "$(named "Practice office")" || fail "the practice office did not come to rest"
shot move

# 2. A drag of the bar puts the office down; a second one past the right edge tucks it.
office=$(named "Practice office")
place_of "$office"
drag $((X + 80)) $((Y + 22)) -120 -60 moving
place_of "$office"
drag $((X + 80)) $((Y + 22)) 1400 0 tuck
within shown "Restore practice office" || fail "dragging past the right edge showed no tab"
gone "Practice office" || fail "the office stayed beside its tab"
tab=$(named "Restore practice office")
place_of "$tab"
[ "$X" -eq $((1280 - 42)) ] || fail "the tab is at x $X, not at the right edge less 42"
bubble_at_rest
shot restore
# Left alone for a while, the guide points at the tab: the span is the leaving alone.
sleep 5
shot restore-nudge

# 3. A click on the part of the tab on screen, under the hanging guide's hands, brings the office back.
"$xdotool" mousemove $((X + 21)) $((Y + 26)) click 1
within shown "Practice office" || fail "a click on the tab did not bring the office back"
gone "Restore practice office" || fail "the tab stayed"
wait_until_at_rest "$(named "Practice office")" || fail "the practice office did not come to rest"
shot agent

# 4. A click on the bar opens the practice request on a card beside the office; y approves it.
office=$(named "Practice office")
place_of "$office"
"$xdotool" mousemove $((X + 200)) $((Y + 22)) click 1
within shown "Practice request" || fail "a click on the bar opened no practice request"
card=$(named "Practice request")
wait_until_at_rest "$card" || fail "the practice request did not come to rest"
shot request
within active "$card" || fail "the practice request did not take the keyboard"
# Through the server, as a person types: a key sent to the card alone would stay down once it goes.
"$xdotool" key y
within gone "Practice request" || fail "y on the card did not answer the practice request"
bubble_at_rest
shot hideOffice

# 5. The office key hides the room, the HUD key opens the practice HUD, y answers there.
office_key=ctrl+alt+shift+space hud_key=ctrl+alt+space
"$xdotool" key "$office_key"
within office_height_is -eq 44 || fail "the office key left the office $HEIGHT high, not its top bar alone"
shot openHUD
"$xdotool" key "$hud_key"
within shown "Glimagents Practice HUD" || fail "the HUD key opened no practice HUD"
hud=$(named "Glimagents Practice HUD")
within active "$hud" || fail "the practice HUD did not take the keyboard"
wait_until_at_rest "$hud" || fail "the practice HUD did not come to rest"
bubble_at_rest
shot hudRequest
"$xdotool" key y
# A moment in which the HUD must stay.
sleep 1.5
shown "Glimagents Practice HUD" || fail "answering closed the practice HUD"
shot closeHUD

# 6. Escape closes the HUD; the HUD key opens it again and closes it; the office key shows the
# room, and the guide says goodbye.
"$xdotool" key Escape
within gone "Glimagents Practice HUD" || fail "Escape left the practice HUD open"
bubble_at_rest
shot showOffice
"$xdotool" key "$hud_key"
within shown "Glimagents Practice HUD" || fail "the HUD key at the last step opened no practice HUD"
hud=$(named "Glimagents Practice HUD")
# Its key closes the HUD once it is fully up; a press while it comes would meet it half shown.
within active "$hud" || fail "the practice HUD at the last step did not take the keyboard"
wait_until_at_rest "$hud" || fail "the practice HUD at the last step did not come to rest"
"$xdotool" key "$hud_key"
within gone "Glimagents Practice HUD" || fail "the HUD key left the practice HUD open"
bubble_at_rest
"$xdotool" key "$office_key"
within office_height_is -gt 44 || fail "the office key at the last step did not show the room"
shot goodbye

# 7. Within 8 s the guide has walked into the room and every tour window is gone; first run
# shows its finish page again.
tour_gone() {
  for name in "Practice office" "Tour guide" "Restore practice office" "Office tour" "Practice request" "Tuck office"; do
    shown "$name" && return 1
  done
  return 0
}
patience=8 wait_until tour_gone || fail "a tour window was still mapped 8 s after goodbye"
within shown "Welcome to Glimagents" || fail "first run did not come back after the tour"
welcome=$(named "Welcome to Glimagents")
wait_until shows_step "$welcome" 5 || fail "first run came back after the tour on another page than its finish"
shot finish
fingerprint after
diff "$work/before" "$work/after" >&2 || fail "the tour changed files it must leave alone"

# 8. The real request still waits: claude runs on, its command has not run, no result went back.
kill -0 "$agent" 2>/dev/null || fail "claude ended during the tour: $(cat "$work/claude.out" "$work/claude.log")"
[ -e "$work/agent/made-by-the-agent.txt" ] && fail "the real request was approved during the tour"
grep -q result "$work/model.log" && fail "a tool result went back to the model during the tour"
# Start using Glimagents: the real office, its request still waiting.
key "$welcome" Return
within shown "Glimagents Office" || fail "no office after first run"
# The hot keys register a moment after the office shows, so a press that came too early is
# repeated; each press is given long enough for the HUD it opens to show, so none closes it.
hud_key_opens() {
  for _ in $(seq 12); do
    "$xdotool" key "$hud_key"
    patience=5 wait_until shown "Glimagents HUD" && return 0
  done
  return 1
}
hud_key_opens || fail "the HUD key opened no HUD after first run"
wait_until_at_rest "$(named "Glimagents HUD")" || fail "the HUD after first run did not come to rest"
shot real-hud

echo "PASS"
