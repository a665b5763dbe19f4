#!/usr/bin/env bash
# Under Xvfb with a compositing manager, shows the candidate window through Wine, screenshots the
# X display and checks loosely that the window is there with its rows drawn: mostly the light
# background inside its rectangle, dark text in one band per row, the plain desktop around it.
# With "panel" the window shows the inline add-word panel: its lines start at the left and the
# code and hint lines are grey, so the whole width inside the rounded corners is looked at and a
# band is any text clearly darker than the light fill.
#
#   screen_check.sh PROGRAM.exe OUTPUT_FOLDER [panel]
set -euo pipefail
. "$(dirname "$0")/display_shot.sh"
out=$2 mode=${3:-}
screen_shows() {  # the picture in $out as the check wants it
  local left top right bottom rows
  read -r left top right bottom rows <"$out/rect.txt"
  python3 - "$out/screen.rgb" 800 600 "$left" "$top" "$right" "$bottom" "$rows" "$mode" <<'PY'
import sys
path, mode = sys.argv[1], sys.argv[9]
W, H, l, t, r, b, rows = map(int, sys.argv[2:9])
data = open(path, "rb").read()
px = lambda x, y: data[(y * W + x) * 3:(y * W + x) * 3 + 3]
# The content sits inside the frame's shadow margins; look at the middle part of the window.
x0, x1 = l + (r - l) // 5, r - (r - l) // 5
band_max = 140
if mode == "panel":
    x0, x1, band_max = l + 10, r - 10, 195
light = dark = total = 0
dark_lines = []
for y in range(max(t, 0), min(b, H)):
    line_dark = 0
    for x in range(max(x0, 0), min(x1, W)):
        p = px(x, y)
        total += 1
        if min(p) > 200: light += 1
        if max(p) < 140: dark += 1
        if max(p) < band_max: line_dark += 1
    dark_lines.append(line_dark > 0)
bands, prev = 0, False
for d in dark_lines:
    if d and not prev: bands += 1
    prev = d
outside = [px(x, y) for x in range(0, W, 37) for y in range(0, H, 41) if not (l - 40 <= x < r + 40 and t - 40 <= y < b + 40)]
# The desktop around it is one plain colour, darker than the window's background.
desktop = max(set(outside), key=outside.count) if outside else b"\xff\xff\xff"
plain = sum(1 for p in outside if p == desktop) / max(len(outside), 1)
print(f"light {light / max(total, 1):.2f}, dark {dark} pixels in {bands} bands, desktop {tuple(desktop)} {plain:.2f}")
ok = light / max(total, 1) > 0.5 and dark > 100 and bands >= rows and plain > 0.9 and max(desktop) < 200
sys.exit(0 if ok else 1)
PY
}
if [[ ${1:-} == --check ]]; then  # the display run asks whether the picture is there yet
  screen_shows
  exit
fi
show_and_shoot "screen check${mode:+ ($mode)}" "$1" "$out" "$mode" "$0" --check "$out" "$mode"
read -r left top right bottom rows <"$out/rect.txt"
echo "window at ($left,$top)-($right,$bottom), $rows rows; screenshot $out/screen.png"
screen_shows
