#!/usr/bin/env bash
# Starts Tavrelin on a virtual X screen in a folder of sample pictures and
# takes screenshots of the main window, the zoom window and the about box.
#
#   scripts/screenshots.sh [output folder]     (default: build/screenshots)
#
# Needs Xvfb, xdotool and ImageMagick; builds the program when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=${TAVRELIN_PROGRAM:-$root/build/application/tavrelin}
[ -x "$program" ] || scripts/build.sh
out=${1:-$root/build/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
app_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The folder the program starts in: its first picture is the preview.
pictures="$work/images"
mkdir -p "$pictures"
convert -size 400x300 gradient:'#3070c0'-'#f0e0a0' \
  -fill '#2f6a35' -draw 'polygon 0,300 130,140 260,300' \
  -fill '#4d8a3a' -draw 'polygon 150,300 290,170 400,300' \
  -fill '#ffd040' -draw 'circle 330,70 352,70' -type TrueColor "BMP3:$pictures/Alpes.bmp"
convert -size 160x240 pattern:checkerboard -fill '#b03030' -draw 'circle 80,120 80,40' "BMP3:$pictures/Damier.bmp"
convert -size 120x90 xc:'#e0f0ff' -fill '#204080' -draw 'rectangle 20,20 100,70' "$pictures/Bleu.gif"
export XDG_CONFIG_HOME="$work/config"

# A free display number.
display=99
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$pictures" && exec "$program") &
app_pid=$!

# The main window's place on the screen (it has no caption bar).
window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name "Tavrelin Version 1.0" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X
top=$Y

shoot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
click() { xdotool mousemove $((left + $1)) $((top + $2)) click "${3:-1}"; sleep 1.5; }

shoot main
# The preview's centre: its frame at (8, 372), its box 4 pixels further in.
click $((8 + 4 + 80)) $((372 + 4 + 64))
shoot zoom
xdotool click 3
sleep 1
# "A propos": the third picture button of the bottom band.
click $((396 + 50)) $((517 + 16 + 24))
sleep 1.5  # lets the animation run past its first frame
shoot about
# A right-click inside the about box (centred on the screen) closes it.
xdotool mousemove 512 384 click 3
sleep 1

# Three double-clicks in the file list (8, 221): each picture joins the
# attachment list and shows as a thumbnail.
for row in 0 1 2; do
  xdotool mousemove $((left + 40)) $((top + 221 + 12 + 26 * row)) click --repeat 2 --delay 80 1
  sleep 1
done
shoot thumbnails
