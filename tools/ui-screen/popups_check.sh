#!/usr/bin/env bash
# Under Xvfb with a compositing manager, shows the toolbar and the popup menu through Wine,
# screenshots the X display and checks loosely that both are drawn: the toolbar light with its
# blue mode button and dark icons, the menu light with one dark text band per row, the plain
# desktop around them.
#
#   popups_check.sh PROGRAM.exe OUTPUT_FOLDER
set -euo pipefail
. "$(dirname "$0")/display_shot.sh"
out=$2
popups_show() {  # the picture in $out as the check wants it
  local bl bt br bb ml mt mr mb rows
  read -r bl bt br bb ml mt mr mb rows <"$out/rect.txt"
  python3 - "$out/screen.rgb" 800 600 "$bl" "$bt" "$br" "$bb" "$ml" "$mt" "$mr" "$mb" "$rows" <<'PY'
import sys
path, W, H, bl, bt, br, bb, ml, mt, mr, mb, rows = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
px = lambda x, y: data[(y * W + x) * 3:(y * W + x) * 3 + 3]
def inside(l, t, r, b):
    return [(x, y) for y in range(max(t, 0), min(b, H)) for x in range(max(l, 0), min(r, W))]
bar = [px(x, y) for x, y in inside(bl, bt, br, bb)]
light = sum(1 for p in bar if min(p) > 200) / max(len(bar), 1)
blue = sum(1 for p in bar if p[2] > 200 and p[0] < 120)
dark = sum(1 for p in bar if max(p) < 140)
print(f"toolbar: light {light:.2f}, blue {blue}, dark {dark}")
ok = light > 0.4 and blue > 30 and dark > 20
# The menu's rows: text in one band per row across the middle of the menu (the disabled row's
# text is gray, so a band is anything clearly darker than the menu's light face).
x0, x1 = ml + (mr - ml) // 10, mr - (mr - ml) // 3
mlight = total = 0
bands, prev = 0, False
for y in range(max(mt, 0), min(mb, H)):
    line_dark = False
    for x in range(max(x0, 0), min(x1, W)):
        p = px(x, y)
        total += 1
        if min(p) > 200: mlight += 1
        if max(p) < 190: line_dark = True
    if line_dark and not prev: bands += 1
    prev = line_dark
print(f"menu: light {mlight / max(total, 1):.2f}, {bands} text bands")
ok = ok and mlight / max(total, 1) > 0.6 and bands >= rows
outside = [px(x, y) for x in range(0, W, 37) for y in range(0, H, 41)
           if not (bl - 30 <= x < br + 30 and bt - 30 <= y < bb + 30) and not (ml - 30 <= x < mr + 30 and mt - 30 <= y < mb + 30)]
desktop = max(set(outside), key=outside.count) if outside else b"\xff\xff\xff"
plain = sum(1 for p in outside if p == desktop) / max(len(outside), 1)
print(f"desktop {tuple(desktop)} {plain:.2f}")
ok = ok and plain > 0.9 and max(desktop) < 200
sys.exit(0 if ok else 1)
PY
}
if [[ ${1:-} == --check ]]; then  # the display run asks whether the picture is there yet
  popups_show
  exit
fi
show_and_shoot "popups check" "$1" "$out" popups "$0" --check "$out"
read -r bl bt br bb ml mt mr mb rows <"$out/rect.txt"
echo "toolbar at ($bl,$bt)-($br,$bb), menu at ($ml,$mt)-($mr,$mb) with $rows rows; screenshot $out/screen.png"
popups_show
