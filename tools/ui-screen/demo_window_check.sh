#!/bin/bash
# Runs the toolkit demo as a Windows program under Wine on a virtual display with a compositing
# manager and drives it through the X server: screenshots of the first frame, after a click on a
# check box, after a drag of the title bar, with the context menu open and after Escape; then
# the close caption button, which must end the program with exit code 0. Usage:
#   tools/ui-screen/demo_window_check.sh DEMO_EXE OUTPUT_FOLDER [--soft]
set -euo pipefail
exe=$1 out=$2 mode=${3:-}
mkdir -p "$out"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${KV_CACHE:-$HOME/.cache/kavelune}/wineprefix}-display"
export WINEDLLOVERRIDES="mscoree=;mshtml="
if [[ ! -d "$WINEPREFIX/drive_c" ]]; then
  wine cmd /c exit >/dev/null 2>&1 </dev/null || true
  wineserver -w
fi
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  exe=$0 out=$1 mode=$2
  xcompmgr & comp=$!
  sleep 0.5
  wine "$exe" --worker $mode >"$out/stdout.txt" 2>"$out/stderr.txt" & demo=$!
  win=""
  for _ in $(seq 300); do win=$(xdotool search --name "tolvui" 2>/dev/null | head -1 || true); [[ -n "$win" ]] && break; sleep 0.1; done
  [[ -n "$win" ]] || { echo "no window"; kill $demo $comp; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The first frame: Direct2D over Wine'"'"'s software GL takes seconds for it on a busy machine,
  # and its later frames up to one; the display'"'"'s own grey shows until then.
  settle=0.7
  [[ "$mode" == --soft ]] || settle=3
  for _ in $(seq 120); do
    import -window root "$out/first.png"
    pixel=$(convert "$out/first.png" -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2))" -depth 8 txt:- | tail -n 1)
    [[ "$pixel" == *"#808080"* ]] || break
    sleep 0.25
  done
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"  # centred by now
  echo "window $X,$Y ${WIDTH}x${HEIGHT}" >"$out/geometry.txt"
  import -window root "$out/1-first.png"
  xdotool mousemove $((X + 29)) $((Y + 176)) click 1  # the second check box
  sleep $settle
  import -window root "$out/2-checked.png"
  xdotool mousemove $((X + 200)) $((Y + 14)) mousedown 1 mousemove $((X + 150)) $((Y + 44)) sleep 0.2 mousemove $((X + 100)) $((Y + 74)) sleep 0.2 mouseup 1
  sleep $settle
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "moved $X,$Y" >>"$out/geometry.txt"
  import -window root "$out/3-dragged.png"
  xdotool mousemove $((X + 300)) $((Y + 520)) click 3
  sleep $settle
  import -window root "$out/4-menu.png"
  xdotool key Escape
  sleep $settle
  import -window root "$out/5-escaped.png"
  xdotool mousemove $((X + WIDTH - 20)) $((Y + 14)) click 1  # the close caption button
  for _ in $(seq 100); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
  wait $demo; status=$?
  echo "exit $status" >>"$out/geometry.txt"
  kill $comp 2>/dev/null || true
  wineserver -k 2>/dev/null || true
' "$exe" "$out" "$mode"
cat "$out/geometry.txt"
