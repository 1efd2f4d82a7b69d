#!/usr/bin/env bash
# make screenshot: the settings form as a person sees it, in a real xterm of 80 x 25
# cells (DejaVu Sans Mono, 14 points) under Xvfb, on a fresh demo bvq.exe, taken as a
# PNG by ImageMagick's import. It installs nothing; it names what is missing.
# Usage: scripts/screenshot.sh BUILD_DIR OUT.png   (BUILD_DIR holds bvqconfg and make_demo_target)
set -euo pipefail

build=$(cd "$1" && pwd)
out=$2

missing=()
for tool in Xvfb:xvfb xterm:xterm import:imagemagick xdotool:xdotool fc-list:fontconfig; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if command -v fc-list >/dev/null 2>&1 && ! fc-list 'DejaVu Sans Mono' | grep -q .; then
  missing+=(fonts-dejavu-core)
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "screenshot: missing: ${missing[*]}; install them with apt-get install ${missing[*]}" >&2
  exit 1
fi
for program in bvqconfg make_demo_target; do
  [ -x "$build/$program" ] || { echo "screenshot: no $build/$program (make builds it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb="" xterm=""
cleanup() {
  [ -z "$xterm" ] || kill "$xterm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The same demo target every time, so that the picture changes only with the program.
mkdir "$work/demo"
"$build/make_demo_target" "$work/demo/bvq.exe" >/dev/null

# A display of our own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# xterm tells its child its window's id, which import and xdotool take.
LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 14 -b 0 +sb \
  -bg black -fg '#AAAAAA' -tn xterm-256color -xrm 'XTerm*cursorBlink: false' \
  -e sh -c 'echo "$WINDOWID" > "$1"; cd "$2" && exec "$3"' sh \
  "$work/window" "$work/demo" "$build/bvqconfg" 2>"$work/xterm.log" &
xterm=$!
for _ in $(seq 100); do [ -s "$work/window" ] && break; sleep 0.05; done
[ -s "$work/window" ] || { echo "screenshot: xterm did not start:" >&2; cat "$work/xterm.log" >&2; exit 1; }
window=$(cat "$work/window")

# Past the copy notice with a key (the pointer in the window gives it the focus),
# then the form once it is drawn.
sleep 1
xdotool mousemove --window "$window" 10 10
xdotool key space
sleep 1
mkdir -p "$(dirname "$out")"
import -window "$window" -strip "$out"

# Esc leaves the form as a person would; xterm ends with it.
xdotool key Escape
for _ in $(seq 40); do kill -0 "$xterm" 2>/dev/null || break; sleep 0.05; done
echo "screenshot: $out"
