#!/usr/bin/env bash
# Candidate-window frames of the default theme with a picture behind the window, the picture
# made to cost what a downloaded theme's could: none; 10 and 1,000 full-view rectangles at 2 %
# opacity (the second a 62 KB bg.svg); one gradient of 50,000 stops (1.9 MB, used by no shape);
# and a picture as a drawing program writes one (gradients referring to others, 40 strokes).
# Each runs candidate_frame_bench on a copy of the shipped themes whose default theme paints
# bg.svg as the window's background, and prints its frame lines; a picture past the bound on its
# work is not drawn (the service logs why, once), so its frames cost what plain ones do.
#
#   bench/svg_theme_frames.sh [native build folder, default build/native; only read] [rounds, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
rounds=${2:-30}
preset=native
[[ $(basename "$build") == native-asan ]] && preset=native-asan
source bench/bench_programs.sh
bench_programs . "$build" "$preset" candidate_frame_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rects() {  # rects N: N rectangles over the whole view at 2 % black
  printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="none">'
  for ((i = 0; i < $1; i++)); do printf '<rect width="100" height="100" fill="#000" fill-opacity=".02"/>'; done
  printf '</svg>'
}
stops() {  # stops N: one gradient of N stops that nothing uses
  printf '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><linearGradient id="g">'
  for ((i = 0; i < $1; i++)); do printf '<stop offset="%d.%02d" stop-color="#fff"/>' 0 $((i % 100)); done
  printf '</linearGradient><rect width="100" height="100" fill="#fff"/></svg>'
}
drawn() {  # a picture as Inkscape writes one
  printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 400 120" preserveAspectRatio="none"><defs>'
  printf '<linearGradient id="base"><stop offset="0" stop-color="#eef3fb"/><stop offset="1" stop-color="#ffffff"/></linearGradient>'
  printf '<linearGradient id="fill" xlink:href="#base" x1="0" y1="0" x2="400" y2="120" gradientUnits="userSpaceOnUse"/></defs>'
  printf '<rect width="400" height="120" fill="url(#fill)"/>'
  for ((i = 0; i < 40; i++)); do
    printf '<path d="M%d 0C%d 40 %d 80 %d 120" stroke="#2f6fed" stroke-opacity=".06" stroke-width="2" fill="none"/>' \
      $((i * 10)) $((i * 10 + 20)) $((i * 10 - 20)) $((i * 10))
  done
  printf '</svg>'
}

run() {  # run TITLE [generator args...]
  local title=$1
  shift
  local themes=$work/themes-$RANDOM
  cp -r data/themes "$themes"
  if (($# > 0)); then
    "$@" >"$themes/default/bg.svg"
    sed -i 's|^\[window\]$|[window]\nbackground = { color = "${bg}", image = { ref = "bg.svg" } }|' "$themes/default/theme.toml"
  fi
  echo "== $title${1:+ ($(wc -c <"$themes/default/bg.svg") bytes)}"
  "$programs/bench/candidate_frame_bench" "$themes" "$rounds" | grep -E '^(frame |cold frame|warm frame)'
}

run "no picture"
run "10 full-view rectangles at 2 %" rects 10
run "1,000 full-view rectangles at 2 %" rects 1000
run "a gradient of 50,000 stops" stops 50000
run "a picture as a drawing program writes one" drawn
