#!/usr/bin/env bash
# The silent uninstall under Wine beside Wine's `cmd /c rmdir /s /q` of a copy of the same
# program folder, in one run, in a scratch prefix: the stand-in installation with the Windows
# build's kavelune_input.exe and data/. Wall and CPU of each, best of three, with Wine's start-up
# (a trivial `cmd /c exit`, best of five) subtracted from the walls; then the uninstall again with
# the service running, which it stops first. Figures on a shared machine are noisy: repeat before trusting one.
#
#   bench/uninstall_compare.sh [mingw build folder, default build/mingw]
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
mingw=$(realpath "${1:-build/mingw}")
stand_in="$root/tools/stand-in-installer"
if [ -z "${KV_IN_SCRATCH_PREFIX:-}" ]; then
  KV_IN_SCRATCH_PREFIX=1 exec "$stand_in/scratch_prefix.sh" "$0" "$mingw"
fi
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$stand_in/check_lib.sh"

timed() {  # timed NAME COMMAND...: appends "NAME wall user sys" to $work/times
  local name=$1
  shift
  /usr/bin/time -f "$name %e %U %S" -a -o "$work/times" "$@" > /dev/null 2>&1 < /dev/null || true
}

best() {  # best RUN FIELD: the smallest of the repeats RUN1, RUN2, ...
  awk -v n="$1" -v f="$2" 'index($1, n) == 1 && substr($1, length(n) + 1) ~ /^[0-9]+$/ {print $f}' "$work/times" |
    sort -n | head -n 1
}
cpu() { awk -v n="$1" 'index($1, n) == 1 && substr($1, length(n) + 1) ~ /^[0-9]+$/ {print $3 + $4}' "$work/times" |
  sort -n | head -n 1; }

for i in 1 2 3 4 5; do timed "start$i" wine cmd /c exit; done
startup=$(best start 2)
for i in 1 2 3; do
  "$stand_in/install.sh" "$mingw" > /dev/null
  cp -r "$c/Program Files/Kv" "$c/Program Files/KvCopy"
  timed "rmdir$i" wine cmd /c rmdir /s /q 'C:\Program Files\KvCopy'
  timed "uninstall$i" wine 'C:\Program Files\Kv\uninstall.exe' --silent
  wait_self_delete
done
"$stand_in/install.sh" "$mingw" > /dev/null
files=$(find "$c/Program Files/Kv" -type f | wc -l)
size=$(du -sh "$c/Program Files/Kv" | cut -f 1)
for i in 1 2; do
  [ "$i" = 1 ] || "$stand_in/install.sh" "$mingw" > /dev/null
  wine 'C:\Program Files\Kv\kavelune_input.exe' > /dev/null 2>&1 < /dev/null &
  service=$!
  sleep 3
  kill -0 "$service" 2> /dev/null || echo "the service did not stay up: run $i has nothing to stop"
  timed "uninstall_running$i" wine 'C:\Program Files\Kv\uninstall.exe' --silent
  kill "$service" 2> /dev/null || true
  wait_self_delete
done

net() { echo "$(best "$1" 2) - $startup" | bc -l; }
rm_net=$(net rmdir)
printf 'program folder: %s files, %s; wine start-up %.2f s (subtracted from the walls)\n' "$files" "$size" "$startup"
for run in rmdir uninstall uninstall_running; do
  printf '%-18s wall %.2f s (net %.2f s), cpu %.2f s (best of the repeats)\n' "$run" "$(best $run 2)" "$(net $run)" \
    "$(cpu $run)"
done
printf 'ratio, nothing running: %.2f (target <= 1.5)\n' "$(echo "$(net uninstall) / $rm_net" | bc -l)"
printf 'ratio, service running, less one 0.4 s pass: %.2f (target <= 1.5)\n' \
  "$(echo "($(net uninstall_running) - 0.4) / $rm_net" | bc -l)"
