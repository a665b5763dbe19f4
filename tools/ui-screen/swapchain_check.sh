#!/usr/bin/env bash
# What the X display shows under Wine of a window that presents through a flip-sequential swap
# chain, against one painted with GDI, with none of the toolkit's code (swapchain_probe.exe):
#   move:  the window moved 2 s after its first frame; the display 1.5 s and 5 s after the move;
#   popup: a popup presented over the desktop, then destroyed; the display 1.5 s and 5 s after;
#   repaint: the window presents another colour every 2 s; how long until the display shows it;
#   text:  the time of Direct2D text frames (the toolkit's slow first frame and text-heavy frames).
#   tools/ui-screen/swapchain_check.sh PATH/TO/swapchain_probe.exe [OUTPUT_FOLDER]
# Prints one line per look: the colour at the place the window (or popup) is and was.
set -uo pipefail
probe=$(realpath "$1")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${KV_CACHE:-$HOME/.cache/kavelune}/wineprefix}-display"
export WINEDLLOVERRIDES="mscoree=;mshtml="
colour_at() {  # colour_at PNG X Y: "r,g,b" of one pixel of an 800 x 600 screenshot
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n 1
}
# A server left from an earlier run keeps the display it started with.
wineserver -k 2> /dev/null || true
run_case() {  # run_case MODE KIND
  local mode=$1 kind=$2 dir="$out/$1-$2"
  mkdir -p "$dir"
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    xcompmgr & comp=$!
    sleep 0.5
    wine "$0" "$1" "$2" > "$3/rects.txt" & probe=$!
    rects="$3/rects.txt"
    lines() { cat "$rects" 2> /dev/null | wc -l; }
    for _ in $(seq 300); do [ "$(lines)" -ge 2 ] && break; sleep 0.1; done
    if [ "$1" = popup ]; then
      sleep 1
      import -window root "$3/shown.png"
      for _ in $(seq 300); do [ "$(lines)" -ge 3 ] && break; sleep 0.1; done
    fi
    sleep 1.5
    import -window root "$3/after-1.5s.png"
    xwininfo -root -tree | grep "swapchain probe" > "$3/x-windows.txt"
    sleep 3.5
    import -window root "$3/after-5s.png"
    wait $probe
    kill $comp 2> /dev/null
    wineserver -k 2> /dev/null || true
  ' "$probe" "$mode" "$kind" "$dir"
  mapfile -t rects < <(tr -d "\r" < "$dir/rects.txt")
  local old=(${rects[0]}) new=(${rects[1]})
  for shot in after-1.5s after-5s; do
    if [ "$mode" = move ]; then
      [ $shot = after-1.5s ] && echo "$mode $kind: Windows says $(tr -d '\r' < "$dir/rects.txt" | tr '\n' ' '), the X server's window: $(grep -o '[0-9]*x[0-9]*+[0-9-]*+[0-9-]*' "$dir/x-windows.txt" | head -n 1)"
      echo "$mode $kind $shot: at the new place $(colour_at "$dir/$shot.png" $((new[0] + new[2] / 2)) $((new[1] + new[3] / 2))), at the old place $(colour_at "$dir/$shot.png" $((old[0] + old[2] / 2)) $((old[1] + old[3] / 2))) (window 40,90,220)"
    else
      [ $shot = after-1.5s ] && echo "$mode $kind shown: the popup $(colour_at "$dir/shown.png" $((new[0] + new[2] / 2)) $((new[1] + new[3] / 2)))"
      echo "$mode $kind $shot: where the popup was $(colour_at "$dir/$shot.png" $((new[0] + new[2] / 2)) $((new[1] + new[3] / 2))) (popup 220,30,30)"
    fi
  done
}
repaint_case() {  # repaint_case KIND
  local dir="$out/repaint-$1"
  mkdir -p "$dir"
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    xcompmgr & comp=$!
    sleep 0.5
    rects="$2/rects.txt"
    wine "$0" repaint "$1" > "$rects" & probe=$!
    for _ in $(seq 300); do [ "$(cat "$rects" 2> /dev/null | wc -l)" -ge 1 ] && break; sleep 0.1; done
    read -r x y w h < <(head -n 1 "$rects" | tr -d "\r")
    seen=1
    for _ in $(seq 1200); do
      n=$(cat "$rects" | wc -l)
      if [ "$n" -gt "$seen" ]; then
        seen=$n
        want=$(sed -n "${n}p" "$rects" | tr -d "\r" | cut -d " " -f 2)
        t0=$(date +%s%N)
        shown=never
        for _ in $(seq 100); do
          now=$(import -window root -crop "1x1+$((x + w / 2))+$((y + h / 2))" -depth 8 txt:- 2> /dev/null | sed -n "s/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p")
          [ "$now" = "$want" ] && { shown="$((($(date +%s%N) - t0) / 1000000)) ms"; break; }
        done
        echo "repaint $1: $want on the display after $shown"
      fi
      kill -0 $probe 2> /dev/null || break
      sleep 0.05
    done
    wait $probe
    kill $comp 2> /dev/null
    wineserver -k 2> /dev/null || true
  ' "$probe" "$1" "$dir"
}
for kind in dxgi gdi; do repaint_case $kind; done
for mode in move popup; do
  for kind in dxgi gdi; do run_case $mode $kind; done
done
xvfb-run -a -s "-screen 0 800x600x24" sh -c 'wine "$0" text 700; wineserver -k 2> /dev/null' "$probe"
echo "pictures in $out"
