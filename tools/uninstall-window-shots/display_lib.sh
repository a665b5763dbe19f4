# Sourced by the uninstaller window's display runs (display_run.sh, bench/uninstall_window_timing.sh)
# with $stand_in, $mingw, $native (possibly empty) and $out set: runs the calling script again in a
# scratch prefix and then on a virtual display with a compositing manager, and gives it the
# helpers that open the window, find its texts' places, click them and read the display.
# A command that fails under errexit ends the run; it says which and where, functions included.
set -E
trap 'kv_status=$?; [[ $- == *e* ]] && echo "${BASH_SOURCE[0]##*/}:$LINENO: \"$BASH_COMMAND\" failed ($kv_status)" >&2' ERR
if [ -z "${KV_IN_SCRATCH_PREFIX:-}" ]; then
  KV_IN_SCRATCH_PREFIX=1 exec "$stand_in/scratch_prefix.sh" "$0" "$@"
fi
# The prefix's server was started without a display; Wine's desktop keeps the display its
# server started with, so the runs get a server started on the virtual display.
if [ -z "${KV_ON_DISPLAY:-}" ]; then
  wineserver -k > /dev/null 2>&1 || true
  wineserver -w > /dev/null 2>&1 || true
  KV_ON_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export WINEDLLOVERRIDES="mscoree=;mshtml="
work=$(mktemp -d)
pids=()
xcompmgr > /dev/null 2>&1 &
pids+=("$!")
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; rm -rf "$work"' EXIT
source "$stand_in/check_lib.sh"
desktop="$c/users/$user/Desktop"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The offscreen pictures and the drawn texts' places, for the stand-in's manifest and the themed one.
offscreen() {  # offscreen FOLDER MANIFEST [LOGO]
  wine "$mingw/tools/uninstall-window-shots/uninstall_window_shots.exe" --paths 'C:\Program Files\Kv' \
    "C:\\users\\$user\\AppData\\Roaming\\Kv" "Z:$1" 1 "Z:$2" ${3:+"Z:$3"} > /dev/null 2>&1 < /dev/null
  [ -s "$1/texts.txt" ] || { echo "the window pictures tool wrote nothing" >&2; exit 1; }
}
offscreen "$out/offscreen" "$stand_in/manifest.toml"
texts="$out/offscreen/texts.txt"

window=
win_x=0 win_y=0 win_w=0 win_h=0
program=
open_window() {  # starts uninstall.exe and waits for its window
  rm -f "$work/exit"
  (
    set +e
    wine 'C:\Program Files\Kv\uninstall.exe' > /dev/null 2>&1 < /dev/null
    echo $? > "$work/exit"
  ) &
  program=$!
  pids+=("$program")
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "Kv Input" 2> /dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { fail "no window showed in 30 s"; return 1; }
  # The first frame: Direct2D over Wine's software GL takes seconds for it on a busy machine.
  local drawn=
  for _ in $(seq 240); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
    import -window root "$work/first.png"
    near "$(pixel "$work/first.png" $((win_x + 4)) $((win_y + win_h / 2)))" "${background:-FFFFFF}" && { drawn=1; break; }
    sleep 0.25
  done
  [ -n "$drawn" ] || { fail "the window's first frame did not show in 60 s"; return 1; }
}
shoot() {  # shoot NAME: the display, and the window's part of it
  import -window root "$out/$1.png"
  convert "$out/$1.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$work/$1.window.png"
}
settled_shot() {  # settled_shot NAME: a shot once two in a row are alike (20 s at most)
  local previous=
  for _ in $(seq 40); do
    shoot "$1"
    if [ -n "$previous" ] && [ "$(compare -metric AE "$work/$1.window.png" "$previous" null: 2>&1 || true)" = 0 ]; then
      return 0
    fi
    cp "$work/$1.window.png" "$work/previous.png"
    previous="$work/previous.png"
    sleep 0.5
  done
}
text_at() {  # text_at STATE TEXT [TEXTS]: "X Y" on the display, the middle of a text as the tool drew it (the topmost)
  local at
  at=$(awk -v s="$1" -v t="$2" '$1 == s { line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", line);
         if (line == t) at = int($2 + $4 / 2) " " int($3 + $5 / 2) } END { print at }' "${3:-$texts}")
  [ -n "$at" ] || return 1
  set -- $at
  echo "$((win_x + $1)) $((win_y + $2))"
}
click_text() {  # click_text STATE TEXT [TEXTS]: a click on the text, whatever it does
  local at
  at=$(text_at "$@") || { fail "no '$2' in $1"; return 1; }
  xdotool mousemove $at click 1
}
window_shot() {  # window_shot FILE: the window's part of the display
  import -window root "$work/display.png"
  convert "$work/display.png" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$1"
}
alike() {  # alike A B: two window pictures differ in 20 pixels at most
  local n
  n=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [ "${n%%.*}" -le 20 ] 2> /dev/null
}
hold_still() {  # hold_still FILE: the window's picture once two in a row are alike (10 s at most)
  window_shot "$1"
  for _ in $(seq 40); do
    sleep 0.25
    window_shot "$work/still.png"
    alike "$work/still.png" "$1" && return 0
    cp "$work/still.png" "$1"
  done
}
# click_changes STATE TEXT [TEXTS]: clicks the text and waits until the window's picture changes.
# The pointer rests on the text first, so that a hover look is not taken for the click's effect.
# Only a click that changed nothing in 30 s counts as lost (a window that has just shown may not
# take input yet on a busy machine, where handling a click and drawing its frame may also take
# seconds): it is sent again, three times in all.
click_changes() {
  local at
  at=$(text_at "$@") || { fail "no '$2' in $1"; return 1; }
  xdotool mousemove $at
  hold_still "$work/before.png"
  for try in 1 2 3; do
    xdotool mousemove $at click 1
    local end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ]; do
      sleep 0.25
      window_shot "$work/after.png"
      alike "$work/after.png" "$work/before.png" || return 0
    done
    [ "$try" = 3 ] || echo "$1: '$2' changed nothing in 30 s, the click again"
  done
  fail "$1: three clicks on '$2' changed nothing"
  return 1
}
# click_ends STATE TEXT [TEXTS]: clicks the text and waits for the program to end; a click after
# which it still runs 30 s later was lost and is sent again, three times in all.
click_ends() {
  local at
  at=$(text_at "$@") || { fail "no '$2' in $1"; return 1; }
  for try in 1 2 3; do
    xdotool mousemove $at click 1
    for _ in $(seq 300); do [ -s "$work/exit" ] && return 0; sleep 0.1; done
    [ "$try" = 3 ] || echo "$1: the program still runs 30 s after '$2', the click again"
  done
  fail "$1: the program did not end after three clicks on '$2'"
  return 1
}
pixel() {  # pixel FILE X Y: "R G B" of the display picture
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -n 1
}
near() {  # near "R G B" RRGGBB: within 24 in each channel
  local r g b
  read -r r g b <<< "$1"
  local want=$2
  local wr=$((16#${want:0:2})) wg=$((16#${want:2:2})) wb=$((16#${want:4:2}))
  [ $((r > wr ? r - wr : wr - r)) -le 24 ] && [ $((g > wg ? g - wg : wg - g)) -le 24 ] &&
    [ $((b > wb ? b - wb : wb - b)) -le 24 ]
}
wait_finish_page() {  # wait_finish_page ACCENT [TEXTS]: until "完 成" shows in its colour (60 s)
  local at
  at=$(awk '$1 == "page2_clean" && $NF == "成" { print $2 + 6, $3 + int($5 / 2); exit }' "${2:-$texts}")
  set -- "$1" $at
  for _ in $(seq 200); do
    import -window root "$work/poll.png"
    near "$(pixel "$work/poll.png" $((win_x + $2)) $((win_y + $3)))" "$1" && return 0
    kill -0 "$program" 2> /dev/null || break
    sleep 0.3
  done
  fail "page 2 did not show"
  return 1
}
wait_exit() {  # wait_exit: the program's exit code once it has ended (30 s)
  for _ in $(seq 300); do [ -s "$work/exit" ] && break; sleep 0.1; done
  cat "$work/exit" 2> /dev/null || echo "still running"
}
install() { "$stand_in/install.sh" "$mingw" ${native:+"$native"} > /dev/null; }
