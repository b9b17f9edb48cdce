#!/usr/bin/env bash
# A new user's first start of the real program on an X server under openbox, with the pinned
# `claude` on PATH: the welcome window comes up instead of the office; Return walks through the
# welcome and choose pages, sets up Claude Code and finishes; then the office shows, the marker is
# written, no progress is left and Claude Code's settings call the relay. A second start has no
# welcome window. Without any agent, "Set up later" from the choose page says where to resume, and
# Done leads to the office.
# Ten seconds on the choose page cost the program no more CPU than ten seconds of the idle office.
# Screenshots for a person to look at. Exits 77 (skipped) without the tools.
# Usage: first-run-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <import>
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
base_path=/usr/bin:/bin

within() { wait_until "$@"; }
named() { "$xdotool" search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(named "$1")" ]; }
gone() { [ -z "$(named "$1")" ]; }
key() { "$xdotool" windowactivate --sync "$1" 2>/dev/null || true; "$xdotool" key --window "$1" "$2"; }
# turn_page <window> <key> <step> <page>: the key pressed, and the page of that step in, as the row
# of dots under the footer says; a key that turns no page fails naming the one it should have shown.
turn_page() {
  key "$1" "$2"
  wait_until shows_step "$1" "$3" || fail "$2 did not show the $4 page"
}
start() {
  PATH=$1 "$program" >>"$work/program.out" 2>>"$work/program.log" &
  pids+=($!)
  started=$!
}
stop() { kill "$started"; wait "$started" 2>/dev/null || true; }
# utime + stime of every thread of a process, in clock ticks; the name in field 2 may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# The measuring window itself: what the view costs while nothing happens in it.
ten_seconds_of_cpu() { local before; before=$(cpu_ticks "$started"); sleep 10; echo $(($(cpu_ticks "$started") - before)); }
# The figures are of each view at rest: the work of the change into it, which nothing on the screen
# tells the end of, is given the same span to end in before each.
settle() { sleep 2; }

# 1. A clean home with Claude Code: the welcome window, and no office while it is open.
start "$bin:$base_path"
within shown "Welcome to Glimagents" || fail "no welcome window within $patience s"
welcome=$(named "Welcome to Glimagents")
shown "Glimagents Office" && fail "the office showed before first run was done"
wait_until_at_rest "$welcome" || fail "the welcome window did not come to rest"
"$import" -window "$welcome" "$shots/first-run-welcome.png"
turn_page "$welcome" Return 2 choose
"$import" -window "$welcome" "$shots/first-run-choose.png"
settle
choose_cpu=$(ten_seconds_of_cpu)
turn_page "$welcome" Return 3 review
within test -s "$HOME/.claude/settings.json" || fail "Set Up wrote no Claude Code settings"
grep -q "hook-relay" "$HOME/.claude/settings.json" || fail "the settings do not call the relay"
"$import" -window "$welcome" "$shots/first-run-review.png"
# ⏎ would start the office tour (its own test); "Skip tutorial" is the third footer button.
"$xdotool" mousemove --window "$welcome" 390 360 click 1
wait_until shows_step "$welcome" 5 || fail "Skip tutorial did not show the finish page"
"$import" -window "$welcome" "$shots/first-run-finish.png"
key "$welcome" Return
within gone "Welcome to Glimagents" || fail "Start using Glimagents did not close the window"
within shown "Glimagents Office" || fail "no office after first run"
[ -e "$settings/first-run-complete" ] || fail "no first-run-complete marker"
[ -e "$settings/first-run-pending.json" ] && fail "progress was left after finishing"
settle
office_cpu=$(ten_seconds_of_cpu)
echo "CPU over 10 s: choose page $choose_cpu ticks, idle office $office_cpu ticks"
# Both figures are a few ticks of a view at rest, where a log write or the allocator's trim can
# cost some ten; a view that animates or polls costs several times that.
slack=10
[ "$choose_cpu" -le $((office_cpu + slack)) ] ||
  fail "the choose page cost $choose_cpu ticks, the idle office $office_cpu (allowing $slack more)"
stop

# 2. The second start goes straight to the office.
start "$bin:$base_path"
within shown "Glimagents Office" || fail "no office on the second start"
shown "Welcome to Glimagents" && fail "the welcome window came again"
stop

# 3. A home without any agent: nothing found, set up later, then the office.
export HOME=$work/bare XDG_CONFIG_HOME=$work/bare/config
mkdir -p "$HOME"
start "$base_path"
within shown "Welcome to Glimagents" || fail "no welcome window in a home without agents"
bare=$(named "Welcome to Glimagents")
turn_page "$bare" Return 2 choose
"$import" -window "$bare" "$shots/first-run-no-agents.png"
turn_page "$bare" Escape 5 finish
"$import" -window "$bare" "$shots/first-run-later.png"
shown "Welcome to Glimagents" || fail "Set up later closed the window without saying where to resume"
key "$bare" Return
within gone "Welcome to Glimagents" || fail "Done did not close the window"
within shown "Glimagents Office" || fail "no office after setting up later"
[ -e "$XDG_CONFIG_HOME/glimagents/first-run-complete" ] || fail "putting it off wrote no marker"
stop
echo "first run under Xvfb: ok"
