#!/usr/bin/env bash
# The toolkit demo's window under Wine on a virtual display with a compositing manager, once per
# renderer: software (--soft), Direct2D asked for by name (TOLVUI_D2D=1 with --soft, so it stays
# however slow it is) and Auto (Direct2D on its own, which goes back to software when its first
# frames are slow). For each: the time from launch to the first presented frame, the presented
# frames' time (p50, max) and how many frames the hover animation of a button got in the 2 s
# after the pointer came onto it (the software renderer paints it in about 0.3 s).
# Frame times come from the toolkit's TOLVUI_PROF "[prof] presented" lines.
#
#   bench/renderer_frames.sh [mingw build folder, default build/mingw]
set -euo pipefail
mingw=$(realpath "${1:-build/mingw}")
exe="$mingw/tolvui/tolvui_demo.exe"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${KV_CACHE:-$HOME/.cache/kavelune}/wineprefix}-display"
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
  wine cmd /c exit > /dev/null 2>&1 < /dev/null || true
  wineserver -w
fi
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run_one() {  # run_one NAME ENV ARGS
  local name=$1 env=$2 args=$3
  xvfb-run -a -s "-screen 0 1024x768x24" env $env bash -c '
    exe=$0 log=$1 args=$2
    xcompmgr & comp=$!
    sleep 0.5
    start=$(date +%s%N)
    TOLVUI_PROF=1 wine "$exe" $args > /dev/null 2> "$log" & demo=$!
    for _ in $(seq 3000); do grep -q "presented" "$log" 2> /dev/null && break; sleep 0.01; done
    echo "first $(( ($(date +%s%N) - start) / 1000000 ))" > "$log.first"
    win=""
    for _ in $(seq 100); do win=$(xdotool search --name "tolvui" 2> /dev/null | head -1 || true); [[ -n "$win" ]] && break; sleep 0.1; done
    sleep 5  # Direct2D takes over, or does not
    eval "$(xdotool getwindowgeometry --shell "$win")"
    before=$(grep -c presented "$log" || true)
    xdotool mousemove $((X + 60)) $((Y + 325))  # onto the first button
    sleep 2
    echo "hover $(( $(grep -c presented "$log" || true) - before ))" >> "$log.first"
    kill $demo 2> /dev/null; sleep 0.5; kill $comp 2> /dev/null || true
    wineserver -k 2> /dev/null || true
  ' "$exe" "$out/$name.log" "$args"
  local first hover
  first=$(sed -n 's/^first //p' "$out/$name.log.first")
  hover=$(sed -n 's/^hover //p' "$out/$name.log.first")
  tr -d "\r" < "$out/$name.log" | sed -n 's/^\[prof\] presented \([a-z0-9]*\) \([0-9.]*\)ms$/\1 \2/p' > "$out/$name.frames"
  for kind in soft d2d; do
    awk -v k=$kind '$1 == k { print $2 }' "$out/$name.frames" | sort -n > "$out/$name.$kind"
  done
  stat() {  # p50 and max of a sorted list, or "-"
    local n
    n=$(wc -l < "$1")
    [[ $n -gt 0 ]] || { echo "-"; return; }
    echo "p50 $(sed -n "$(( (n + 1) / 2 ))p" "$1") ms, max $(tail -n 1 "$1") ms ($n frames)"
  }
  echo "$name: first presented frame after ${first} ms from launch; frames in the 2 s of hover: ${hover}"
  echo "  software frames: $(stat "$out/$name.soft")"
  echo "  Direct2D frames: $(stat "$out/$name.d2d")"
  tr -d "\r" < "$out/$name.log" | grep "D2D" | sed 's/^/  /' || true
}

run_one soft "" "--soft"
run_one direct2d "TOLVUI_D2D=1" "--soft"
run_one auto "" ""
