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
  xcompmgr & comp=$!
  sleep 0.5
  wine "$exe" --file-dialog $mode >"$out/stdout.txt" 2>"$out/stderr.txt" & demo=$!
  win=""
  for _ in $(seq 300); do win=$(xdotool search --name "tolvui" 2>/dev/null | head -1 || true); [[ -n "$win" ]] && break; sleep 0.1; done
  [[ -n "$win" ]] || { echo "no window"; kill $demo $comp; exit 1; }
  sleep 4  # the first frame (seconds with Direct2D over Wine'"'"'s software GL) and the centring
  import -window root "$out/1-window.png"
  # On a loaded machine the first click can come before the window takes input: it is sent
  # again, where the window is then, when no dialog has come.
  dialog=""
  for _ in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$win")"
    xdotool mousemove $((X + 167)) $((Y + 325)) click 1  # "打开对话框"
    for _ in $(seq 100); do dialog=$(xdotool search --name "选择文件" 2>/dev/null | head -1 || true); [[ -n "$dialog" ]] && break; sleep 0.1; done
    [[ -n "$dialog" ]] && break
  done
  if [[ -z "$dialog" ]]; then echo "no dialog"; import -window root "$out/2-no-dialog.png"; else
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    echo "dialog $X,$Y ${WIDTH}x${HEIGHT}" >"$out/geometry.txt"
    import -window root "$out/2-dialog.png"
    # The file name box has the focus when the dialog opens.
    xdotool type --delay 30 "C:\\windows\\win.ini"
    sleep 0.5
    xdotool key Return
  fi
  for _ in $(seq 100); do grep -q "已选择" "$out/stdout.txt" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  import -window root "$out/3-chosen.png"
  kill $demo 2>/dev/null || true
  wait $demo 2>/dev/null || true
  kill $comp 2>/dev/null || true
  wineserver -k 2>/dev/null || true
' "$exe" "$out" "$mode"
tr -d "\r" <"$out/stdout.txt"
grep -qi "已选择: C:\\\\windows\\\\win.ini" <(tr -d "\r" <"$out/stdout.txt") || { echo "file_dialog_check: the window did not get the path"; exit 1; }
echo "file_dialog_check: the dialog showed and its path reached the window"
