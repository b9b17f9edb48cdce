#!/usr/bin/env bash
# The program's global hot keys on a real X server under openbox's own configuration, which
# takes Alt+Space for its window menu: the default keys register and the office key brings a
# minimised window back focused; a stored Alt+Space is refused with the HUD line; a HUD key that
# does not parse falls back to the default with its line. Exits 77 (skipped) without the tools, 1
# in a CI run.
# Usage: hotkeys-under-xvfb.sh <glimagents> <Xvfb> <openbox> <xdotool> <dbus-daemon>
set -euo pipefail
program=$1 xvfb=$2 openbox=$3 xdotool=$4 dbus=$5

source "$(dirname "$0")/skip-without-tools.sh"
skip_without_tools "$xvfb" "$openbox" "$xdotool" "$dbus"

# The session wants a screenshot folder; this test takes no screenshots.
shots=$(mktemp -d /tmp/glim-hotkeys-shots.XXXXXX)
source "$(dirname "$0")/desktop-session.sh"
trap 'cleanup; rm -rf "$shots"' EXIT

settings=$XDG_CONFIG_HOME/glimagents
export GLIMAGENTS_CONFIG=$settings/config.json
mkdir -p "$settings"
printf '[General]\nPresentationMode=windowed\n' >"$settings/defaults.ini"

# Waits for a condition given as a command, within the patience.
within() { wait_until "$@"; }
office_exists() { window=$("$xdotool" search --name '^Glimagents Office$' 2>/dev/null | head -n1) && [ -n "$window" ]; }
office_viewable() { "$xdotool" search --onlyvisible --name '^Glimagents Office$' 2>/dev/null | grep -qx "$window"; }
office_hidden() { ! office_viewable; }
# The window manager's choice and the keyboard's, which can differ when a raise is refused.
office_focused() {
  [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$window" ] && [ "$("$xdotool" getwindowfocus 2>/dev/null)" = "$window" ]
}
# The hot keys register a moment after the window shows, so a press may come too early and is
# repeated; the HUD key registers before the office key, so a press that works means both tried.
office_key_restores() {
  # On a busy machine the program may still be showing the window it has just mapped, which undoes
  # a minimise sent meanwhile: minimise again once before calling it a failure.
  "$xdotool" windowminimize "$window"
  briefly office_hidden || { "$xdotool" windowminimize "$window"; within office_hidden; } ||
    fail "run $run: windowminimize left the office window shown"
  for _ in $(seq 20); do
    "$xdotool" key ctrl+alt+shift+space
    patience=0.5 wait_until office_viewable && return 0
  done
  fail "run $run: Ctrl+Alt+Shift+Space did not bring the office window back"
}

run=0
launch() {
  run=$((run + 1))
  "$program" >"$work/run$run.out" 2>"$work/run$run.log" &
  running=$!
  pids+=($running)
  within office_exists || fail "run $run: no office window within $patience s"
  within office_viewable || fail "run $run: the office window is not shown"
}
quit() {
  kill -TERM "$running"
  wait "$running" || fail "run $run: SIGTERM did not quit with status 0"
}
refused() { grep -E "could not register|hot keys need" "$work/run$run.log" || true; }

# 1. The default keys both register, and the office key brings back a minimised window.
launch
office_key_restores
[ -z "$(refused)" ] || fail "run $run: a default key was refused: $(refused)"
within office_focused || fail "run $run: the office window came back without the keyboard focus"
quit

# 2. A stored Alt+Space is used as stored, and openbox holds it.
printf '{"globalHotkey": "opt+space"}\n' >"$GLIMAGENTS_CONFIG"
launch
office_key_restores
grep -Fxq "glim: could not register Alt+Space — is another app using it? The HUD is unavailable; the panel popover still works." \
  "$work/run$run.log" || fail "run $run: no refusal line for Alt+Space"
[ "$(refused | wc -l)" -eq 1 ] || fail "run $run: expected one refusal, got: $(refused)"
quit

# 3. A HUD key that does not parse falls back to the default, which registers.
printf '{"globalHotkey": "ctrl+alt+spcae"}\n' >"$GLIMAGENTS_CONFIG"
launch
office_key_restores
grep -Fxq 'glim: cannot parse globalHotkey "ctrl+alt+spcae"; using ctrl+opt+space' "$work/run$run.log" ||
  fail "run $run: no fallback line"
[ -z "$(refused)" ] || fail "run $run: the fallback key was refused: $(refused)"
quit
echo "hotkeys-under-xvfb: all three steps passed"
