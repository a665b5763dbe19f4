#!/bin/bash
# What the uninstaller meets on a real system, under Wine: the running service started from the
# install folder (step 2 stops it), a file another program holds open (renamed aside or queued in
# PendingFileRenameOperations, and gone after `wineboot -r`), and an input-method entry, which
# Wine 8 cannot undo (it has no input.dll): reported as residue, which keeps no part of the
# install folder. The run ends with 1603, the residue winning over the restart, which the logs
# still name.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/system_runs.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mingw=$(realpath "$1")
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done; rm -rf "$work"' EXIT
source "$here/check_lib.sh"
temp="$c/users/$user/Temp"
KV_WITH_INPUT_METHOD=1 "$here/install.sh" "$@" > /dev/null
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

if [ -f "$mingw/apps/service/kavelune_input.exe" ]; then
  wine 'C:\Program Files\Kv\kavelune_input.exe' > "$work/service.out" 2>&1 < /dev/null &
  service=$!
  pids+=("$service")
  sleep 3
  kill -0 "$service" 2> /dev/null || fail "the service did not stay up: $(head -c 300 "$work/service.out")"
else
  service=
  echo "skipped: the service is not built"
fi
wine "$mingw/tools/stand-in-installer/kv_hold_file.exe" 'C:\Program Files\Kv\data\held.bin' 20 > "$work/holder.pid" \
  2> /dev/null < /dev/null &
pids+=("$!")
for _ in $(seq 80); do [ -s "$work/holder.pid" ] && break; sleep 0.25; done

set +e
wine 'C:\Program Files\Kv\uninstall.exe' --silent > /dev/null 2> "$work/console.txt"
code=$?
set -e
wait_self_delete
log=$(cat "$temp/Kv-uninstall.log" "$temp/kavelune_installer_args.log" 2> /dev/null)

if [ -n "$service" ]; then
  for _ in $(seq 20); do kill -0 "$service" 2> /dev/null || break; sleep 0.25; done
  kill -0 "$service" 2> /dev/null && fail "the service still runs"
fi
grep -q 'Failed to load input.dll' <<< "$log" || fail "no word of the missing input.dll"
grep -q 'residue=' <<< "$log" || fail "the input-method entry left no residue note"
# What stayed wins over the restart: 1603 keeps its low byte as a Unix exit status.
[ "$code" = 67 ] || fail "exit code $code, wanted 1603 (67)"
grep -q 'uninstall: exit=1603 reboot_required ' <<< "$log" || fail "the argument log does not name the restart"
grep -q '需重启电脑才能彻底清除（退出码 1603' <<< "$log" || fail "the uninstall log does not name the restart"

# The held file: renamed aside in the folder or queued for the reboot, never silently left.
wine reg export 'HKLM\System\CurrentControlSet\Control\Session Manager' "$work/session.reg" /y \
  > /dev/null 2>&1 < /dev/null || true
iconv -f UTF-16LE -t UTF-8 "$work/session.reg" | tr -d '\r' > "$work/pending.txt" 2> /dev/null || true
grep -a -q 'PendingFileRenameOperations' "$work/pending.txt" ||
  fail "nothing queued in PendingFileRenameOperations: $(grep -a -c '' "$work/pending.txt") lines exported"
for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
wineserver -k > /dev/null 2>&1 || true
wineserver -w > /dev/null 2>&1 || true
wine wineboot -r > /dev/null 2>&1 < /dev/null
wineserver -w > /dev/null 2>&1 || true
# The residue (the input method, the data folder the held file kept) leaves nothing in the install
# folder that is not queued: the cleanup copy queued the rest, and the reboot finished it.
[ -e "$c/Program Files/Kv/data/held.bin" ] && fail "the held file is left after the reboot"
left=$(cd "$c/Program Files" && { find Kv 2> /dev/null || true; } | head -n 5 | tr '\n' ' ')
[ -n "$left" ] && fail "left after the reboot: $left"

echo "--- log"; grep -E 'input.dll|重启|residue|exit=|停止|进程' <<< "$log" | tail -n 12 || true
echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" = 0 ]
