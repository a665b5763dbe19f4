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
  . "$3"
  xcompmgr & comp=$!
  sleep 0.5
  wine "$exe" --worker $mode >"$out/stdout.txt" 2>"$out/stderr.txt" & demo=$!
  win=""
  for _ in $(seq 300); do win=$(xdotool search --onlyvisible --name "tolvui" 2>/dev/null | head -1 || true); [[ -n "$win" ]] && break; sleep 0.1; done
  [[ -n "$win" ]] || { echo "no window in 30 s"; kill $demo $comp; exit 1; }
  # The first frame: Direct2D over Wine'"'"'s software GL takes seconds for it on a busy machine;
  # the display'"'"'s own grey shows until then.
  drawn=""
  for _ in $(seq 240); do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root "$out/first.png"
    pixel=$(convert "$out/first.png" -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2))" -depth 8 txt:- | tail -n 1)
    [[ "$pixel" == *"#808080"* ]] || { drawn=1; break; }
    sleep 0.25
  done
  [[ -n "$drawn" ]] || echo "the first frame did not show in 60 s"
  # The worker'"'"'s count changes the window twice a second: the waits below watch only the part
  # of the display that the input concerns.
  window_place "$win"  # centred
  echo "window $X,$Y ${WIDTH}x${HEIGHT}" >"$out/geometry.txt"
  import -window root "$out/1-first.png"
  # act WHAT X Y SIZE INPUT...: the pointer rests at X,Y, then INPUT (xdotool arguments) is sent
  # until the display changes in the SIZE x SIZE square around X,Y, which then holds still. On a
  # busy machine input may take seconds to be handled and its frame seconds more to show (the
  # worker'"'"'s count goes on changing meanwhile, so it cannot tell): only input after which the
  # square did not change in 30 s counts as lost, and is sent again, three times in all.
  act() {
    local what=$1 x=$2 y=$3 size=$4
    shift 4
    local area=($((x - size / 2 < 0 ? 0 : x - size / 2)) $((y - size / 2 < 0 ? 0 : y - size / 2)) $size $size)
    xdotool mousemove "$x" "$y"
    hold_still "$out/before.png" "${area[@]}"
    for try in 1 2 3; do
      xdotool "$@"
      if changes_from "$out/before.png" 30 "${area[@]}"; then
        hold_still "$out/after.png" "${area[@]}"
        return 0
      fi
      [[ $try == 3 ]] || echo "$what: no change in 30 s, sent again"
    done
    echo "$what: nothing changed after three tries"
  }
  act "check box" $((X + 29)) $((Y + 176)) 24 click 1  # the second check box
  import -window root "$out/2-checked.png"
  # The drag: again only when the window has not moved in 60 s. The window follows the pointer
  # inside the system'"'"'s move loop, which goes on drawing the count, so the count cannot tell a
  # lost drag from a slow one.
  from="$X $Y"
  for try in 1 2 3; do
    xdotool mousemove $((X + 200)) $((Y + 14)) mousedown 1 mousemove $((X + 150)) $((Y + 44)) sleep 0.2 mousemove $((X + 100)) $((Y + 74)) sleep 0.2 mouseup 1
    for _ in $(seq 240); do
      eval "$(xdotool getwindowgeometry --shell "$win")"
      [[ "$X $Y" != "$from" ]] && break
      sleep 0.25
    done
    [[ "$X $Y" != "$from" ]] && break
    [[ $try == 3 ]] || echo "drag: the window did not move in 60 s, dragged again"
  done
  window_place "$win"
  hold_still "$out/still.png" $((X + 200)) $Y 300 40  # the title bar, repainted at its new place
  echo "moved $X,$Y" >>"$out/geometry.txt"
  import -window root "$out/3-dragged.png"
  act "context menu" $((X + 300)) $((Y + 520)) 300 click 3
  import -window root "$out/4-menu.png"
  act "Escape" $((X + 300)) $((Y + 520)) 300 key Escape
  import -window root "$out/5-escaped.png"
  for try in 1 2 3; do
    xdotool mousemove $((X + WIDTH - 20)) $((Y + 14)) click 1  # the close caption button
    for _ in $(seq 300); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
    kill -0 $demo 2>/dev/null || break
    [[ $try == 3 ]] || echo "close: the program still runs 30 s after the close button, clicked again"
  done
  kill -0 $demo 2>/dev/null && { echo "close: the program did not end"; kill $demo; }
  wait $demo; status=$?
  echo "exit $status" >>"$out/geometry.txt"
  kill $comp 2>/dev/null || true
  wineserver -k 2>/dev/null || true
' "$exe" "$out" "$mode" "$(dirname "$(realpath "$0")")/display_wait.sh"
cat "$out/geometry.txt"
