#!/bin/bash
# The uninstaller's window under Wine on a virtual display with a compositing manager, against
# the stand-in installer's prefix, driven through the X server with xdotool. Each uninstall runs
# on a fresh installation:
#   walk     page 0, the card, page 1 during a step, page 2 clean; the user data goes, with its
#            backup on the desktop, and "完 成" ends the program, whose copy removes the folder
#   close    the close button pressed on page 1: the run still completes and removes the folder
#   restart  a file held open: page 2 clean with the restart notice, exit code 3010
#   residue  the input-method entry, which Wine 8 cannot undo: page 2 with residue
#   themed   a manifest with [theme] colours and an SVG logo: page 0 and the card, then "取消"
# The X display's pictures are written to OUT/, the window pictures tool's offscreen ones of the
# same states (drawn by the same text system) to OUT/offscreen/, and each display picture is
# compared loosely with its offscreen one.
#
#   tools/uninstall-window-shots/display_run.sh MINGW_BUILD OUT_DIR soft|auto [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
stand_in=$(realpath "$here/../stand-in-installer")
mingw=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
renderer=$3
native=${4:+$(realpath "$4")}
case "$renderer" in
  soft) export TOLV_SOFT_RENDER=1 ;;
  auto) unset TOLV_SOFT_RENDER ;;
  *) echo "renderer: soft or auto" >&2; exit 2 ;;
esac
for tool in xvfb-run xcompmgr xdotool import convert compare wine; do
  command -v $tool > /dev/null || { echo "$tool missing (scripts/setup installs it)" >&2; exit 1; }
done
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
offscreen "$out/offscreen/themed" "$here/themed_manifest.toml" "$here/themed_logo.svg"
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
  [ -n "$window" ] || { fail "no window showed"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
  # The first frame: Direct2D over Wine's software GL takes seconds for it on a busy machine.
  for _ in $(seq 120); do
    import -window root "$work/first.png"
    near "$(pixel "$work/first.png" $((win_x + 4)) $((win_y + win_h / 2)))" "${background:-FFFFFF}" && break
    sleep 0.25
  done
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
click_text() {  # click_text STATE TEXT [TEXTS]: the middle of a text as the tool drew it (the topmost)
  local at
  at=$(awk -v s="$1" -v t="$2" '$1 == s { line = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ /, "", line);
         if (line == t) at = int($2 + $4 / 2) " " int($3 + $5 / 2) } END { print at }' "${3:-$texts}")
  [ -n "$at" ] || { fail "no '$2' in $1"; return 1; }
  set -- $at
  xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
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
loosely() {  # loosely NAME OFFSCREEN_PNG: the window's picture against the offscreen one
  local size differing total
  size=$(identify -format '%wx%h' "$2")
  if [ "$size" != "${win_w}x${win_h}" ]; then
    fail "$1: window ${win_w}x${win_h}, offscreen $size"
    return
  fi
  differing=$(compare -metric AE -fuzz 25% "$work/$1.window.png" "$2" null: 2>&1 || true)
  total=$((win_w * win_h))
  echo "$1: ${differing%%.*} of $total pixels differ by more than 25 %"
  [ "${differing%%.*}" -le $((total / 20)) ] || fail "$1 does not match its offscreen picture"
}
install() { "$stand_in/install.sh" "$mingw" ${native:+"$native"} > /dev/null; }

echo "--- walk ($renderer)"
install
snapshot before
open_window
settled_shot page0
loosely page0 "$out/offscreen/page0.png"
click_text page0 "删除用户配置数据"
sleep 0.8
settled_shot card
loosely card "$out/offscreen/card.png"
click_text card "确定删除"
sleep 0.5
click_text page0 "我已确认，继续卸载"
sleep 0.5
click_text page0 "开始卸载"
# Page 1 as soon as it shows: the start button's place turns to the background.
at=$(awk '$1 == "page0" && $NF == "开始卸载" { print $2 + 4, $3 + int($5 / 2); exit }' "$texts")
set -- $at
for _ in $(seq 100); do
  shoot page1
  near "$(pixel "$out/page1.png" $((win_x + $1)) $((win_y + $2)))" FFFFFF && break
  sleep 0.05
done
wait_finish_page 4C8BF5 && settled_shot page2_clean && loosely page2_clean "$out/offscreen/page2_clean.png"
click_text page2_clean "完 成"
code=$(wait_exit)
[ "$code" = 0 ] || fail "walk: exit code $code"
wait_self_delete
snapshot after
gone=$(gone_outside before after)
[ -z "$gone" ] || fail "$gone"
for left in "Program Files/Kv" "users/$user/AppData/Roaming/Kv" "users/$user/Desktop/Kv.lnk"; do
  [ -e "$c/$left" ] && fail "walk: left $left"
done
backup=$(ls -d "$desktop"/Kv_Backup_* 2> /dev/null | head -n 1 || true)
[ -n "$backup" ] && [ -f "$backup/user.toml" ] && [ -f "$backup/dicts/mine.txt" ] || fail "walk: no backup of the user data on the desktop"
[ -f "$desktop/notes.txt" ] || fail "walk: the desktop's own file went"
ls "$c"/users/*/Temp/kv_uninst_* > /dev/null 2>&1 && fail "walk: the self-delete copy is left"
rm -rf "$desktop"/Kv_Backup_*

echo "--- close on page 1 ($renderer)"
install
open_window
click_text page0 "我已确认，继续卸载"
sleep 0.5
click_text page0 "开始卸载"
xdotool mousemove $((win_x + win_w - 20)) $((win_y + 18)) click 1  # the close caption button
sleep 0.3
settled_shot page1_closed
code=$(wait_exit)
[ "$code" = 0 ] || fail "close: exit code $code"
wait_self_delete
[ -e "$c/Program Files/Kv" ] && fail "close: the install folder is left"
[ -f "$c/users/$user/AppData/Roaming/Kv/user.toml" ] || fail "close: the user data went unasked"

echo "--- restart ($renderer)"
install
wine "$mingw/tools/stand-in-installer/kv_hold_file.exe" 'C:\Program Files\Kv\held.bin' 60 > "$work/holder.pid" \
  2> /dev/null < /dev/null &
holder=$!
pids+=("$holder")
for _ in $(seq 80); do [ -s "$work/holder.pid" ] && break; sleep 0.25; done
open_window
click_text page0 "我已确认，继续卸载"
sleep 0.5
click_text page0 "开始卸载"
wait_finish_page 4C8BF5 && settled_shot page2_reboot && loosely page2_reboot "$out/offscreen/page2_reboot.png"
click_text page2_reboot "完 成"
code=$(wait_exit)
[ "$code" = 194 ] || fail "restart: exit code $code, wanted 3010 (194)"
kill "$holder" 2> /dev/null || true
wait_self_delete
wineserver -k > /dev/null 2>&1 || true  # the held file and the queued renames go with the restart
wineserver -w > /dev/null 2>&1 || true
wine wineboot -r > /dev/null 2>&1 < /dev/null || true
wineserver -p > /dev/null 2>&1 < /dev/null || true
rm -rf "$c/Program Files/Kv"

echo "--- residue ($renderer)"
KV_WITH_INPUT_METHOD=1 "$stand_in/install.sh" "$mingw" ${native:+"$native"} > /dev/null
open_window
click_text page0 "我已确认，继续卸载"
sleep 0.5
click_text page0 "开始卸载"
wait_finish_page 4C8BF5 && settled_shot page2_residue
click_text page2_residue "完 成"
code=$(wait_exit)
echo "residue: exit code $code"
[ "$code" = "still running" ] && fail "residue: the program did not end"
grep -q 'residue=' "$c/users/$user/Temp/kavelune_installer_args.log" || fail "residue: no residue line in the argument log"

echo "--- themed ($renderer)"
install
append_archive "$here/themed_manifest.toml" "$c/Program Files/Kv/uninstall.exe" --logo "$here/themed_logo.svg"
background=FFF6E5 open_window
settled_shot themed_page0
loosely themed_page0 "$out/offscreen/themed/page0.png"
# The theme's background and the logo's own violet are on the display.
near "$(pixel "$out/themed_page0.png" $((win_x + 8)) $((win_y + 60)))" FFF6E5 || fail "themed: not the theme's background"
# The logo's middle: 8 above the product name, 52 high.
set -- $(awk '$1 == "page0" && $NF == "Input" && $NF != $0 && $2 > 100 { print $2 + int($4 / 2), $3 - 8 - 26; exit }' \
  "$out/offscreen/themed/texts.txt")
near "$(pixel "$out/themed_page0.png" $((win_x + $1)) $((win_y + $2)))" 7B2FBE || fail "themed: the SVG logo is not drawn"
click_text page0 "删除用户配置数据" "$out/offscreen/themed/texts.txt"
sleep 0.8
settled_shot themed_card
loosely themed_card "$out/offscreen/themed/card.png"
click_text card "取消" "$out/offscreen/themed/texts.txt"  # the card's, the topmost
sleep 0.5
click_text page0 "取消" "$out/offscreen/themed/texts.txt"
code=$(wait_exit)
[ "$code" = 0 ] || fail "themed: cancel ended with $code"
[ -f "$c/users/$user/AppData/Roaming/Kv/user.toml" ] || fail "themed: cancel changed the installation"

echo "pictures in $out"
echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" = 0 ]
