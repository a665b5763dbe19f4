#!/bin/bash
# Runs one check script in a Wine prefix made for it alone and removed afterwards, with a wine
# server of its own: nothing it installs or removes can touch another test's prefix.
#
#   tools/stand-in-installer/scratch_prefix.sh SCRIPT ARGS...
set -euo pipefail
# A command that fails under errexit ends the run; it says which, or the test fails without a word.
trap 'kv_status=$?; [[ $- == *e* ]] && echo "scratch_prefix.sh:$LINENO: \"$BASH_COMMAND\" failed ($kv_status)" >&2' ERR
export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kv-uninstall-prefix.XXXXXX")
export WINEPREFIX
cleanup() {
  wineserver -k > /dev/null 2>&1 || true
  wineserver -w > /dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# Output to /dev/null: the services this starts would otherwise hold ctest's pipe open.
wine cmd /c exit > /dev/null 2>&1 < /dev/null
wineserver -p > /dev/null 2>&1 < /dev/null || true  # already up when the first start left it
wine cmd /c exit > /dev/null 2>&1 < /dev/null
# Wine links the profile's Desktop, Documents and the like to the Unix home: real folders here,
# so that what the checks write, and what a faulty uninstall removes, stays in the prefix.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
"$@"
