# Sourced by the desktop tests after desktop-session.sh, given $import: conditions on what a window
# draws, for the moments nothing but its picture tells of (a page filled from its files, a list
# redrawn after a key, a menu opened).

# picture_of <window> [<crop WxH+X+Y>]: a fingerprint of the window's picture, or of that part of it.
picture_of() { "$import" -window "$1" ${2:+-crop "$2"} rgb:- 2>/dev/null | md5sum; }
# changed_from <window> <fingerprint> [<crop>]: whether the picture differs from that fingerprint.
changed_from() { [ "$(picture_of "$1" "${3:-}")" != "$2" ]; }
# picture_at_rest <window> [<crop>]: whether the picture has stayed the same for four reads, about
# half a second, as a page that has filled and drawn does. An animated window never comes to rest:
# crop it to a still part.
picture_at_rest() {
  local picture
  picture=$(picture_of "$@")
  if [ "$picture" = "${rest_picture:-}" ]; then picture_reads=$((picture_reads + 1)); else rest_picture=$picture picture_reads=0; fi
  [ "$picture_reads" -ge 3 ]
}
# The same within the patience.
wait_until_drawn() {
  rest_picture= picture_reads=0
  wait_until picture_at_rest "$@"
}
# drawn <window> <crop> [<least deviation>]: whether that part of the window is no longer one flat
# colour, as a room is once drawn there; a higher least deviation (0.02 unless given) tells a dark
# glyph on its own from a line of grey text.
drawn() {
  [ "$("$import" -window "$1" -crop "$2" -format "%[fx:standard_deviation>${3:-0.02}]" info: 2>/dev/null)" = 1 ]
}
# coloured <window> <crop>: whether something in that part of the window is strongly coloured, as
# a status dot is once it has a result to show, where it is grey before.
coloured() {
  [ "$("$import" -window "$1" -crop "$2" -colorspace HSB -format '%[fx:int(maxima.g*100)]' info: 2>/dev/null || echo 0)" -gt 30 ]
}
