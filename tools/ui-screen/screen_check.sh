#!/usr/bin/env bash
# Under Xvfb with a compositing manager, shows the candidate window through Wine, screenshots the
# X display and checks loosely that the window is there with its rows drawn: mostly the light
# background inside its rectangle, dark text in one band per row, the plain desktop around it.
#
#   screen_check.sh PROGRAM.exe OUTPUT_FOLDER
set -euo pipefail
program=$1
out=$2
mkdir -p "$out"
for tool in xvfb-run xcompmgr import convert wine python3; do
  command -v $tool >/dev/null || { echo "screen check: $tool missing (scripts/setup installs it)"; exit 1; }
done
export WINEDEBUG=-all
# A prefix of its own, as cmake/wine-run-display explains: Wine's desktop keeps the display its
# server started with.
export WINEPREFIX="${WINEPREFIX:-${KV_CACHE:-$HOME/.cache/kavelune}/wineprefix}-display"
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no installer prompts on a display
if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
rm -f "$out/rect.txt" "$out/screen.png"
xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  xcompmgr & comp=$!
  sleep 0.5
  wine "$0" 20 >"$1/rect.txt" & shown=$!
  for _ in $(seq 300); do [[ -s "$1/rect.txt" ]] && break; sleep 0.1; done
  sleep 1.5
  import -window root "$1/screen.png"
  kill $shown $comp 2>/dev/null || true
  wait $shown 2>/dev/null || true
  wineserver -k 2>/dev/null || true
' "$program" "$out"
[[ -s "$out/rect.txt" ]] || { echo "screen check: the window never showed"; exit 1; }
read -r left top right bottom rows <"$out/rect.txt"
echo "window at ($left,$top)-($right,$bottom), $rows rows; screenshot $out/screen.png"
convert "$out/screen.png" -depth 8 rgb:"$out/screen.rgb"
python3 - "$out/screen.rgb" 800 600 "$left" "$top" "$right" "$bottom" "$rows" <<'PY'
import sys
path, W, H, l, t, r, b, rows = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
px = lambda x, y: data[(y * W + x) * 3:(y * W + x) * 3 + 3]
# The content sits inside the frame's shadow margins; look at the middle part of the window.
x0, x1 = l + (r - l) // 5, r - (r - l) // 5
light = dark = total = 0
dark_lines = []
for y in range(max(t, 0), min(b, H)):
    line_dark = 0
    for x in range(max(x0, 0), min(x1, W)):
        p = px(x, y)
        total += 1
        if min(p) > 200: light += 1
        if max(p) < 140: dark += 1; line_dark += 1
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
