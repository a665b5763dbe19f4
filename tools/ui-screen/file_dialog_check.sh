#!/bin/bash
# The system's open-file dialog of a toolkit window on a real (virtual) display under Wine: the
# demo, started with --file-dialog, is clicked on "打开对话框" through the X server; the dialog
# must show as a window of its own ("选择文件"), take a typed path and hand it to the window,
# which prints it and shows it in its status line. Screenshots of the open dialog and of the
# window after it. Usage:
#   tools/ui-screen/file_dialog_check.sh DEMO_EXE OUTPUT_FOLDER [--soft]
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
wineserver -k 2>/dev/null || true  # a server left from an earlier run keeps its display
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -u
  exe=$0 out=$1 mode=$2
  . "$3"
  xcompmgr & comp=$!
  sleep 0.5
  wine "$exe" --file-dialog $mode >"$out/stdout.txt" 2>"$out/stderr.txt" & demo=$!
  win=""
  for _ in $(seq 300); do win=$(xdotool search --onlyvisible --name "tolvui" 2>/dev/null | head -1 || true); [[ -n "$win" ]] && break; sleep 0.1; done
  [[ -n "$win" ]] || { echo "no window in 30 s"; kill $demo $comp; exit 1; }
  # The first frame (seconds with Direct2D over Wine'"'"'s software GL on a busy machine; the
  # display'"'"'s own grey shows until then) and the centring.
  for _ in $(seq 240); do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -window root "$out/1-window.png"
    pixel=$(convert "$out/1-window.png" -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2))" -depth 8 txt:- | tail -n 1)
    [[ "$pixel" == *"#808080"* ]] || break
    sleep 0.25
  done
  window_place "$win"
  hold_still "$out/still.png" $X $Y $WIDTH $HEIGHT
  import -window root "$out/1-window.png"
  # On a loaded machine the first click can come before the window takes input: it is sent
  # again, where the window is then, when no dialog has come within 15 s.
  dialog=""
  for _ in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + 167)) $((Y + 325)) click 1  # "打开对话框"
    for _ in $(seq 150); do dialog=$(xdotool search --name "选择文件" 2>/dev/null | head -1 || true); [[ -n "$dialog" ]] && break; sleep 0.1; done
    [[ -n "$dialog" ]] && break
  done
  if [[ -z "$dialog" ]]; then echo "no dialog after three clicks"; import -window root "$out/2-no-dialog.png"; else
    # The dialog drawn and holding still, its file name box with the focus it opens with.
    window_place "$dialog"
    hold_still "$out/still.png" $X $Y $WIDTH $HEIGHT
    echo "dialog $X,$Y ${WIDTH}x${HEIGHT}" >"$out/geometry.txt"
    import -window root "$out/2-dialog.png"
    # Keys typed into a dialog that did not take them leave it open without a choice: the box is
    # cleared and the path typed again (three times in all).
    for try in 1 2 3; do
      [[ $try == 1 ]] || xdotool key ctrl+a BackSpace
      xdotool type --delay 30 "C:\\windows\\win.ini"
      xdotool key Return
      for _ in $(seq 150); do grep -q "已选择" "$out/stdout.txt" 2>/dev/null && break; sleep 0.1; done
      grep -q "已选择" "$out/stdout.txt" 2>/dev/null && break
      xdotool search --name "选择文件" >/dev/null 2>&1 || break
      [[ $try == 3 ]] || echo "the dialog is still open 15 s after the path, typed again"
    done
  fi
  for _ in $(seq 150); do grep -q "已选择" "$out/stdout.txt" 2>/dev/null && break; sleep 0.1; done
  eval "$(xdotool getwindowgeometry --shell "$win")"
  hold_still "$out/still.png" $X $Y $WIDTH $HEIGHT
  import -window root "$out/3-chosen.png"
  kill $demo 2>/dev/null || true
  wait $demo 2>/dev/null || true
  kill $comp 2>/dev/null || true
  wineserver -k 2>/dev/null || true
' "$exe" "$out" "$mode" "$(dirname "$(realpath "$0")")/display_wait.sh"
tr -d "\r" <"$out/stdout.txt"
grep -qi "已选择: C:\\\\windows\\\\win.ini" <(tr -d "\r" <"$out/stdout.txt") || { echo "file_dialog_check: the window did not get the path"; exit 1; }
echo "file_dialog_check: the dialog showed and its path reached the window"
