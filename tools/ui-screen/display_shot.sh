# Sourced by the screen checks: show_and_shoot LABEL PROGRAM OUTPUT_FOLDER MODE CHECK... starts
# PROGRAM through Wine under Xvfb with a compositing manager, waits for the rectangles it prints
# to OUTPUT_FOLDER/rect.txt, then screenshots the X display to OUTPUT_FOLDER/screen.png and the
# raw pixels to OUTPUT_FOLDER/screen.rgb (800 x 600) until the command CHECK... passes on them
# (30 s at most; on a busy machine the first frames take seconds), and leaves the last.
show_and_shoot() {
  local label=$1 program=$2 out=$3 mode=${4:-}
  shift 4
  mkdir -p "$out"
  local tool
  for tool in xvfb-run xcompmgr import convert wine python3; do
    command -v $tool >/dev/null || { echo "$label: $tool missing (scripts/setup installs it)"; exit 1; }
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
    wine "$0" 60 $2 >"$1/rect.txt" & shown=$!  # shown longer than the waits below; ended after them
    for _ in $(seq 300); do [[ -s "$1/rect.txt" ]] && break; sleep 0.1; done
    if [[ -s "$1/rect.txt" ]]; then
      end=$((SECONDS + 30))
      while :; do
        import -window root "$1/screen.png"
        convert "$1/screen.png" -depth 8 rgb:"$1/screen.rgb"
        "${@:3}" >/dev/null 2>&1 || ((SECONDS >= end)) || { sleep 0.25; continue; }
        break
      done
    fi
    kill $shown $comp 2>/dev/null || true
    wait $shown 2>/dev/null || true
    wineserver -k 2>/dev/null || true
  ' "$program" "$out" "$mode" "$@"
  [[ -s "$out/rect.txt" ]] || { echo "$label: nothing showed in 30 s"; exit 1; }
}
