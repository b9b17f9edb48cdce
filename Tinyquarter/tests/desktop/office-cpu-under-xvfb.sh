#!/usr/bin/env bash
# What the office costs on a real X server with a window manager: the CPU time of the program and of
# the X server over 20 s with the empty office shown, with it minimised, and with the simulation
# shown. Prints the figures; fails only on a figure no working build comes near (a spinning loop),
# never on the machine's speed.
# Usage: office-cpu-under-xvfb.sh <glimagents> <screenshot folder> <Xvfb> <openbox> <xdotool> <dbus-daemon>
set -euo pipefail
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 dbus=$6

source "$(dirname "$0")/desktop-session.sh"
server=${pids[0]}
seconds=20
ticks_per_second=$(getconf CLK_TCK)

# utime + stime of every thread of a process, in clock ticks; the name in field 2 may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
percent() { awk -v ticks="$1" -v hz="$ticks_per_second" -v s="$seconds" 'BEGIN { printf "%.1f", ticks * 100 / hz / s }'; }
# Measures $1 (the program) and the X server over $seconds; prints the line and sets $total.
measure() {
  local label=$1 pid=$2 program_before server_before program_used server_used
  program_before=$(cpu_ticks "$pid") server_before=$(cpu_ticks "$server")
  # The measuring window itself.
  sleep "$seconds"
  kill -0 "$pid" 2>/dev/null || fail "the program ended while measuring $label"
  program_used=$(($(cpu_ticks "$pid") - program_before)) server_used=$(($(cpu_ticks "$server") - server_before))
  total=$(percent $((program_used + server_used)))
  echo "office-cpu: $label: glimagents $(percent "$program_used") % + X server $(percent "$server_used") %" \
    "= $total % of a core over $seconds s"
}
# Fails when $total is above $1 per cent of a core.
at_most() { awk -v total="$total" -v bound="$1" 'BEGIN { exit !(total <= bound) }' || fail "$2 costs $total % of a core, over $1 %"; }
quit() {
  kill -TERM "$1"
  wait "$1" || fail "the program did not quit with status 0"
}

# Without a tray the program shows the office window at once.
"$program" >"$work/empty.log" 2>&1 &
empty=$!
pids+=($empty)
window=$(find_window '^Glimagents Office$') || fail "no office window within $patience s"
# Each figure is of the office at rest: the work of starting, or of the last change, which nothing
# on the screen tells the end of, is given a few seconds to end first.
sleep 3
measure "empty office shown" "$empty"
# Bounds far above any working build, sanitizers included: a thread that spins costs a whole core.
at_most 60 "the empty office"

office_hidden() { ! "$xdotool" search --onlyvisible --name '^Glimagents Office$' >/dev/null; }
"$xdotool" windowminimize --sync "$window"
# The window manager unmaps an iconified window after it answers the request --sync waits for.
briefly office_hidden || fail "the office window is still shown 10 s after it was minimised"
# The work of minimising given its time to end, as above.
sleep 2
measure "office minimised" "$empty"
office_hidden || fail "the minimised office window was shown again while it was measured"
at_most 20 "the minimised office"
quit "$empty"

"$program" --simulate >"$work/simulate.log" 2>&1 &
simulation=$!
pids+=($simulation)
find_window '^Glimagents Office$' >/dev/null || fail "no simulated office window within $patience s"
# The simulation's start given its time to end, as above; its sessions' own work is what is measured.
sleep 5
measure "--simulate shown" "$simulation"
at_most 90 "the simulated office"
quit "$simulation"
