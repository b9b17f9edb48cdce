# Sourced by the settings tests with their arguments, <glimagents> <screenshot folder> <Xvfb>
# <openbox> <xdotool> <import> <dbus-daemon> <python3> and any further tool the test needs: skips
# without the tools, starts the desktop session (desktop-session.sh), makes the program's settings
# folder with the office windowed, and defines what the tests ask of the windows by name. Sets
# $program, $shots, the tools' variables, $settings and $config (the test writes config.json
# itself) and defines `open_settings`.
program=$1 shots=$2 xvfb=$3 openbox=$4 xdotool=$5 import=$6 dbus=$7 python=$8

source "$(dirname "$0")/skip-without-tools.sh"
skip_without_tools "${@:3}"

source "$(dirname "$0")/desktop-session.sh"

settings=$XDG_CONFIG_HOME/glimagents
config=$settings/config.json
mkdir -p "$settings"
printf '[General]\nPresentationMode=windowed\n' >"$settings/defaults.ini"

within() { wait_until "$@"; }
named() { "$xdotool" search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(named "$1")" ]; }
hidden() { [ -z "$(named "$1")" ]; }
active_is() { [ "$("$xdotool" getactivewindow 2>/dev/null)" = "$1" ]; }

# open_settings: $program started, and Ctrl+Comma on its office opens the settings on General;
# sets $program_pid, $office and $window.
open_settings() {
  "$program" >"$work/program.out" 2>"$work/program.log" &
  pids+=($!)
  program_pid=$!
  office=$(find_window '^Glimagents Office$') || fail "no office window within $patience s"
  "$xdotool" windowactivate --sync "$office" 2>/dev/null || true
  within active_is "$office" || fail "the office window is not active"
  "$xdotool" key --window "$office" ctrl+comma
  within shown "General" || fail "Ctrl+Comma opened no window named General"
  window=$(find_window "^General$") || fail "no settings window named General"
}
