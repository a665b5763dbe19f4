#!/bin/bash
# The silent uninstall under Wine against the stand-in installer's prefix: the file tree and the
# registry before and after, diffed. Prints what went and what stayed, and fails when something
# outside the installation went or a piece of it stayed.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/silent_run.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check_lib.sh"
"$here/install.sh" "$@"
snapshot before
set +e
wine "C:\\Program Files\\Kv\\uninstall.exe" --silent 2> "$work/console.txt"
code=$?
set -e
# The self-delete copy waits for the parent, removes the folder, then cmd deletes the copy.
wait_self_delete
snapshot after
echo "exit code: $code"
echo "--- console"; cat "$work/console.txt"
echo "--- files gone";  comm -23 "$work/before.files" "$work/after.files"
echo "--- keys and values gone"; comm -23 "$work/before.reg" "$work/after.reg" | grep -E '^\[|^"' || true
echo "--- argument log"; cat "$c/users/"*/Temp/kavelune_installer_args.log 2> /dev/null | tail -n 6 || true
echo "--- uninstall log"; tail -n 4 "$c/users/"*/Temp/Kv-uninstall.log 2> /dev/null || true
failures=0
outside=$(gone_outside before after)
[ -z "$outside" ] || { echo "$outside"; failures=$((failures + 1)); }
for gone in "Program Files/Kv" "users/$user/Desktop/Kv.lnk" windows/Fonts/kvsans.ttf; do
  if [ -e "$c/$gone" ]; then echo "LEFT: $gone"; failures=$((failures + 1)); fi
done
for kept in Desktop/notes.txt AppData/Roaming/Other/a.txt AppData/Local/Other/b.txt AppData/Roaming/Kv/user.toml; do
  if ! ls "$c"/users/*/"$kept" > /dev/null 2>&1; then echo "LOST: $kept"; failures=$((failures + 1)); fi
done
for key in 'Other App' 'otherproto' 'Software\\Other'; do
  grep -q "$key" "$work/after.reg" || { echo "LOST KEY: $key"; failures=$((failures + 1)); }
done
for key in 'CLSID\\{6B1D3F7E' 'Uninstall\\Kv Input' 'Classes\\kavelune' 'Kv Sans' '"Kv"=' 'Software\\Kv]'; do
  if grep -q "$key" "$work/after.reg"; then echo "LEFT KEY: $key"; failures=$((failures + 1)); fi
done
grep -q "CLSID\\\\{6B1D3F7E" "$work/before.reg" || { echo "NOT INSTALLED: the COM server"; failures=$((failures + 1)); }
# Wine says every process is elevated: the run goes ahead without relaunching itself.
grep -q 'admin=true' "$c/users/$user/Temp/kavelune_installer_args.log" || { echo "NOT ELEVATED"; failures=$((failures + 1)); }
grep -q 'residue=' "$c/users/$user/Temp/kavelune_installer_args.log" && { echo "RESIDUE"; failures=$((failures + 1)); }
ls "$c"/users/*/Temp/kv_uninst_* > /dev/null 2>&1 && { echo "LEFT: the self-delete copy"; failures=$((failures + 1)); }
echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[ "$failures" = 0 ]
