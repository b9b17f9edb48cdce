# Sourced by the desktop scripts before desktop-session.sh. skip_without_tools <path>…: exits 77
# (skipped) naming each tool that is no executable file; a tool CMake did not find arrives as
# GLIM_TOOL_<name>-NOTFOUND. A CI run (CI=true) must run every test, so there it fails instead.
skip_without_tools() {
  local missing=() tool
  for tool in "$@"; do
    [ -x "$tool" ] || missing+=("$(basename "${tool%-NOTFOUND}" | sed 's/^GLIM_TOOL_//')")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: needs ${missing[*]}; a CI run (CI=true) must run every test"
      exit 1
    fi
    echo "SKIP: needs ${missing[*]}"
    exit 77
  fi
}
