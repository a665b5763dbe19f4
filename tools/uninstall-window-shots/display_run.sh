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
#   fitted   at 150 %, taller than the display: the window opens inside it; Escape ends it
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
source "$here/display_lib.sh"
offscreen "$out/offscreen/themed" "$here/themed_manifest.toml" "$here/themed_logo.svg"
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

echo "--- walk ($renderer)"
install
snapshot before
open_window
settled_shot page0
loosely page0 "$out/offscreen/page0.png"
click_changes page0 "删除用户配置数据"
settled_shot card
loosely card "$out/offscreen/card.png"
click_changes card "确定删除"
click_changes page0 "我已确认，继续卸载"
click_changes page0 "开始卸载"
# Page 1 as soon as it shows: the start button's place turns to the background.
at=$(awk '$1 == "page0" && $NF == "开始卸载" { print $2 + 4, $3 + int($5 / 2); exit }' "$texts")
set -- $at
for _ in $(seq 100); do
  shoot page1
  near "$(pixel "$out/page1.png" $((win_x + $1)) $((win_y + $2)))" FFFFFF && break
  sleep 0.05
done
wait_finish_page 2563C4 && settled_shot page2_clean && loosely page2_clean "$out/offscreen/page2_clean.png"
click_ends page2_clean "完 成"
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
click_changes page0 "我已确认，继续卸载"
click_changes page0 "开始卸载"
# The close caption button; the run completes, then the program ends. A click it still runs after,
# 30 s later, was lost and is sent again.
for try in 1 2 3; do
  xdotool mousemove $((win_x + win_w - 20)) $((win_y + 18)) click 1
  [ "$try" = 1 ] && { sleep 0.3; shoot page1_closed; }
  for _ in $(seq 300); do [ -s "$work/exit" ] && break; sleep 0.1; done
  [ -s "$work/exit" ] && break
  echo "close: the program still runs 30 s after the close button, the click again"
done
code=$(wait_exit)
[ "$code" = 0 ] || fail "close: exit code $code"
wait_self_delete
[ -e "$c/Program Files/Kv" ] && fail "close: the install folder is left"
[ -f "$c/users/$user/AppData/Roaming/Kv/user.toml" ] || fail "close: the user data went unasked"

echo "--- restart ($renderer)"
install
# Held in the folder's top level, which is queued for the restart; one held under data\ is
# reported as residue ("数据目录未能删除") besides.
wine "$mingw/tools/stand-in-installer/kv_hold_file.exe" 'C:\Program Files\Kv\held.bin' 60 > "$work/holder.pid" \
  2> /dev/null < /dev/null &
holder=$!
pids+=("$holder")
for _ in $(seq 80); do [ -s "$work/holder.pid" ] && break; sleep 0.25; done
open_window
click_changes page0 "我已确认，继续卸载"
click_changes page0 "开始卸载"
wait_finish_page 2563C4 && settled_shot page2_reboot && loosely page2_reboot "$out/offscreen/page2_reboot.png"
click_ends page2_reboot "完 成"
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
click_changes page0 "我已确认，继续卸载"
click_changes page0 "开始卸载"
wait_finish_page 2563C4 && settled_shot page2_residue
click_ends page2_residue "完 成"
code=$(wait_exit)
echo "residue: exit code $code"
[ "$code" = "still running" ] && fail "residue: the program did not end"
grep -q 'residue=' "$c/users/$user/Temp/kavelune_installer_args.log" || fail "residue: no residue line in the argument log"
# Warnings remain, yet the install folder was emptied, so its cleanup copy runs: the next install
# must not race it for the folder.
wait_self_delete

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
click_changes page0 "删除用户配置数据" "$out/offscreen/themed/texts.txt"
settled_shot themed_card
loosely themed_card "$out/offscreen/themed/card.png"
click_changes card "取消" "$out/offscreen/themed/texts.txt"  # the card's, the topmost
click_ends page0 "取消" "$out/offscreen/themed/texts.txt"
code=$(wait_exit)
[ "$code" = 0 ] || fail "themed: cancel ended with $code"
[ -f "$c/users/$user/AppData/Roaming/Kv/user.toml" ] || fail "themed: cancel changed the installation"

echo "--- fitted ($renderer)"
# At 150 % the window grown to its page (about 720 x 801) is taller than the 768-pixel display:
# it opens fitted to the work area, inside it, and the page scrolls.
install
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f > /dev/null 2>&1
wineserver -w > /dev/null 2>&1 || true
open_window
settled_shot fitted_page0
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
echo "fitted: ${win_w}x${win_h} at ${win_x},${win_y} on ${screen_w}x${screen_h}"
[ "$win_w" -gt 480 ] || fail "fitted: the window is not drawn at 150 % (${win_w} wide)"
[ "$win_y" -ge 0 ] && [ $((win_y + win_h)) -le "$screen_h" ] || fail "fitted: the window passes the display's edge"
xdotool key --window "$window" Escape
code=$(wait_exit)
[ "$code" = 0 ] || fail "fitted: Escape ended with $code"
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f > /dev/null 2>&1 || true

echo "pictures in $out"
echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" = 0 ]
