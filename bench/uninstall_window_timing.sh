#!/usr/bin/env bash
# The uninstaller's window under Wine on a virtual display with a compositing manager, in one
# run, three rounds of each:
#   - the candidate window's command-to-presented-frame time (candidate_frame_bench), the
#     yardstick, beside the window's `Status`-to-presented-frame time (200 statuses a round),
#     with the software renderer and with Auto (Direct2D): target p99 <= 2 x the yardstick's;
#   - a click through the X server (xdotool) to the presented frame, 200 a round and renderer;
#   - start to first presented frame, from launch, beside a trivial Win32 program's first paint
#     (bench/win32_first_paint.cpp): target <= 300 ms beyond it;
#   - a windowed uninstall of the stand-in installation with the Windows build's service and
#     data (from the "开始卸载" click to the program's end, the close pressed on page 1) beside
#     the silent one (its wall, less Wine's start-up), each on a fresh installation, with each
#     renderer: target <= 1.1 x;
#   - the CPU a shown window uses while nothing changes, with each renderer: target none.
# Figures on a shared machine are noisy: the load average is printed with them.
#
#   bench/uninstall_window_timing.sh [mingw build folder, default build/mingw] [PARTS]
# PARTS, comma-separated, picks some of frames, clicks, start, uninstall and idle (all by default).
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
here="$root/tools/uninstall-window-shots"
stand_in="$root/tools/stand-in-installer"
mingw=$(realpath "${1:-build/mingw}")
source "$root/bench/bench_programs.sh"
bench_programs "$root" "$mingw" mingw candidate_frame_bench uninstall_window_present_bench win32_first_paint
parts=",${2:-frames,clicks,start,uninstall,idle},"
part() { [[ "$parts" == *",$1,"* ]]; }
native=
out=$(mktemp -d)
source "$here/display_lib.sh"
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; rm -rf "$work" "$out"' EXIT
now_ms() { echo $(($(date +%s%N) / 1000000)); }
field() { sed -n "s/.*$1=\([0-9.]*\) ms.*/\1/p" | head -n 1; }
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"

themes="Z:$root/data/themes"
for round in 1 2 3; do
  part frames || break
  candidate=$(wine "$programs/bench/candidate_frame_bench.exe" "$themes" 200 2> /dev/null < /dev/null |
    grep 'command to presented frame' || true)
  c99=$(field p99 <<< "$candidate")
  echo "round $round: candidate window, command to presented frame: p50 $(field p50 <<< "$candidate") ms, p99 $c99 ms"
  for renderer in soft auto; do
    flag=
    [ "$renderer" = soft ] && flag=--soft
    line=$(wine "$programs/bench/uninstall_window_present_bench.exe" $flag 200 2> /dev/null < /dev/null |
      grep 'status to presented frame' || true)
    s99=$(field p99 <<< "$line")
    printf '  %s: status to presented frame p50 %s ms, p99 %s ms = %.2f x the candidate p99 (target 2)\n' "$renderer" \
      "$(field p50 <<< "$line")" "$s99" "$(echo "${s99:-0} / ${c99:-1}" | bc -l)"
  done
done

click_frames() {  # click_frames RENDERER_FLAG: 200 clicks through the X server to their frames
  local fifo="$work/frames" line t0 bench_pid
  rm -f "$fifo" "$work/clicks"
  mkfifo "$fifo"
  wine "$programs/bench/uninstall_window_present_bench.exe" "$@" --clicks > "$fifo" 2> /dev/null < /dev/null &
  bench_pid=$!
  exec 3< "$fifo"
  read -r -t 60 line <&3 || true  # the first frame
  window=$(xdotool search --onlyvisible --name "Kv Input" 2> /dev/null | head -n 1 || true)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  win_x=$X win_y=$Y
  set -- $(awk '$1 == "page0" && $NF == "我已确认，继续卸载" { print $2 + int($4 / 2), $3 + int($5 / 2); exit }' "$texts")
  sleep 1
  # xdotool's own start and X connection are timed too (both ends from its start), and apart
  # (from its return): the click reaches the server in between.
  local t1 t2
  for _ in $(seq 200); do
    t0=$(date +%s%N)
    xdotool mousemove $((win_x + $1)) $((win_y + $2)) click 1
    t1=$(date +%s%N)
    read -r -t 10 line <&3 || break
    t2=$(date +%s%N)
    echo "$(((t2 - t0) / 1000)) $(((t2 - t1) / 1000))" >> "$work/clicks"
    sleep 0.02
  done
  exec 3<&-
  kill "$bench_pid" 2> /dev/null || true
  local n=$(grep -c '' "$work/clicks" 2> /dev/null || echo 0)
  [ "$n" -gt 0 ] || { echo "no frame"; return; }
  quantile() { sort -n | awk -v q="$1" '{ v[NR] = $1 } END { i = int((NR - 1) * q + 1.5); if (i > NR) i = NR; printf "%.1f", v[i] / 1000 }'; }
  printf 'n=%s from xdotool'"'"'s start p50=%s ms p99=%s ms, from its return p50=%s ms p99=%s ms' "$n" \
    "$(cut -d ' ' -f 1 "$work/clicks" | quantile 0.5)" "$(cut -d ' ' -f 1 "$work/clicks" | quantile 0.99)" \
    "$(cut -d ' ' -f 2 "$work/clicks" | quantile 0.5)" "$(cut -d ' ' -f 2 "$work/clicks" | quantile 0.99)"
}
for round in 1 2 3; do
  part clicks || break
  for renderer in soft auto; do
    flag=
    [ "$renderer" = soft ] && flag=--soft
    echo "round $round: $renderer: click (xdotool) to presented frame $(click_frames $flag)"
  done
done

first_line() {  # first_line PROGRAM ARGS...: ms from launch to the program's first line
  local t0 t1
  t0=$(now_ms)
  wine "$@" 2> /dev/null < /dev/null | { read -r _ || true; echo $(($(now_ms) - t0)); }
}
for round in 1 2 3; do
  part start || break
  trivial=$(first_line "$programs/bench/win32_first_paint.exe")
  soft=$(first_line "$programs/bench/uninstall_window_present_bench.exe" --soft 0)
  auto=$(first_line "$programs/bench/uninstall_window_present_bench.exe" 0)
  echo "round $round: start to first frame from launch: trivial $trivial ms, soft $soft ms (+$((soft - trivial))), auto $auto ms (+$((auto - trivial))) (target +300)"
done

startup=$( (for _ in 1 2 3 4 5; do
  t0=$(now_ms)
  wine cmd /c exit > /dev/null 2>&1 < /dev/null
  echo $(($(now_ms) - t0))
done) | sort -n | head -n 1)
windowed_run() {  # windowed_run: ms from the "开始卸载" click (once xdotool has sent it) to the program's end
  local t0
  open_window
  # Nobody starts an uninstall within a second of its window appearing; Auto's window changes
  # over to Direct2D in that time (its first frames are software while the device is made), and
  # that change-over is no part of the uninstall.
  sleep 1.5
  click_text page0 "我已确认，继续卸载"
  sleep 0.5
  # Timed from xdotool's return: its own start and X connection (about 110 ms, see the clicks
  # above) come before the click reaches the window, and are no part of the uninstall.
  click_text page0 "开始卸载"
  t0=$(now_ms)
  # A close on page 1 ends the program as "完 成" would once the run has finished: no waiting
  # for the display.
  xdotool mousemove $((win_x + win_w - 20)) $((win_y + 18)) click 1
  for _ in $(seq 3000); do [ -s "$work/exit" ] && break; sleep 0.02; done
  echo $(($(now_ms) - t0))
}
for round in 1 2 3; do
  part uninstall || break
  install
  t0=$(now_ms)
  wine 'C:\Program Files\Kv\uninstall.exe' --silent > /dev/null 2>&1 < /dev/null || true
  silent=$(($(now_ms) - t0 - startup))
  wait_self_delete
  install
  soft=$(TOLV_SOFT_RENDER=1 windowed_run)
  wait_self_delete
  install
  auto=$(windowed_run)
  wait_self_delete
  printf 'round %s: uninstall silent %s ms (less %s ms of start-up), windowed soft %s ms = %.2f x, auto %s ms = %.2f x (target 1.1)\n' \
    "$round" "$silent" "$startup" "$soft" "$(echo "$soft / $silent" | bc -l)" "$auto" "$(echo "$auto / $silent" | bc -l)"
done
cpu_ticks() {  # cpu_ticks NAME: user and system clock ticks of the Wine process of that program
  local pid
  pid=$(grep -l -x "$1" /proc/[0-9]*/comm 2> /dev/null | head -n 1 | cut -d / -f 3)
  [ -n "$pid" ] && awk '{ print $14 + $15 }' "/proc/$pid/stat"
}
part idle && install
for renderer in soft auto; do
  part idle || break
  if [ "$renderer" = soft ]; then export TOLV_SOFT_RENDER=1; else unset TOLV_SOFT_RENDER; fi
  open_window
  sleep 2
  before=$(cpu_ticks uninstall.exe)
  sleep 10
  after=$(cpu_ticks uninstall.exe)
  echo "$renderer: the shown window, idle for 10 s, used $(((${after:-0} - ${before:-0}) * 10)) ms of CPU (target 0)"
  click_text page0 "取消"
  wait_exit > /dev/null
done
unset TOLV_SOFT_RENDER
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
[ "$failures" = 0 ]
