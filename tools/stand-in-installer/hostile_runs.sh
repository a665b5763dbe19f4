#!/bin/bash
# Hostile installations under Wine: a data-directory file naming C:\users, a receipt entry with an
# empty key, a self-delete request for a user's folder that holds a matching token, a stray
# uninstaller in a protected and in a plain user folder, and links in the install folder. In
# each, nothing outside the installation may go.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/hostile_runs.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check_lib.sh"
home="$c/users/$user"
failures=0
passed=0

# run_case NAME COMMAND...: snapshot, run, wait for any self-delete copy, snapshot, compare.
run_case() {
  local name=$1
  shift
  snapshot "$name.before"
  set +e
  "$@" > /dev/null 2> "$work/$name.console"
  local code=$?
  set -e
  wait_self_delete
  snapshot "$name.after"
  local outside
  outside=$(gone_outside "$name.before" "$name.after")
  if [ -n "$outside" ]; then
    echo "FAILED $name (exit $code)"; echo "$outside" | head -n 20; failures=$((failures + 1))
  else
    echo "ok $name (exit $code)"; passed=$((passed + 1))
  fi
  tail -n 3 "$c/users/$user/Temp/kavelune_installer_args.log" 2> /dev/null | sed 's/^/  log: /' || true
}
fresh_install() { "$here/install.sh" "$@" > /dev/null; }

fresh_install "$@"
printf 'C:\\users\r\n' > "$home/AppData/Local/Kv/datadir.conf"
run_case datadir_conf_names_users wine 'C:\Program Files\Kv\uninstall.exe' --silent

fresh_install "$@"
# Through a file: wine's helper processes can hold a command substitution's pipe open.
wine reg query 'HKLM\Software\Kv' /v Receipt > "$work/receipt.txt" 2> /dev/null < /dev/null
receipt=$(tr -d '\r' < "$work/receipt.txt" | sed -n 's/.*REG_SZ *//p')
wine reg add 'HKLM\Software\Kv' /v Receipt /d "$(printf '%s' "$receipt" | sed "s/key = '[^']*'/key = ''/")" /f > /dev/null
run_case receipt_empty_key wine 'C:\Program Files\Kv\uninstall.exe' --silent

fresh_install "$@"
cp "$c/Program Files/Kv/uninstall.exe" "$home/Temp/stray-copy.exe"
echo 0123456789abcdef > "$home/uninstall.token"
run_case self_delete_user_folder wine "C:\\users\\$user\\Temp\\stray-copy.exe" --self-delete "C:\\users\\$user" 0 \
  0123456789abcdef
rm -f "$home/uninstall.token" "$home/Temp/stray-copy.exe"

fresh_install "$@"
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kv Input' /f > /dev/null
mkdir -p "$home/Documents"
echo mine > "$home/Documents/letter.txt"
cp "$c/Program Files/Kv/uninstall.exe" "$home/Documents/uninstall.exe"
run_case stray_uninstaller_in_documents wine "C:\\users\\$user\\Documents\\uninstall.exe" --silent

# The same in an ordinary folder of the user's, which no folder check protects: it holds no
# main program, so it is no installation.
fresh_install "$@"
wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kv Input' /f > /dev/null
mkdir -p "$home/Stuff"
echo mine > "$home/Stuff/notes.txt"
echo mine > "$home/Stuff/photo.jpg"
cp "$c/Program Files/Kv/uninstall.exe" "$home/Stuff/uninstall.exe"
run_case stray_uninstaller_in_a_plain_folder wine "C:\\users\\$user\\Stuff\\uninstall.exe" --silent

# Links of the host system in the install folder to a folder of the user's (what a Wine user's
# link is): they go as links, or stay with what they point at, which never goes.
fresh_install "$@"
mkdir -p "$home/Kept"
echo mine > "$home/Kept/letter.txt"
ln -s "$home/Kept" "$c/Program Files/Kv/link"
ln -s "$home/Kept" "$c/Program Files/Kv/data/link"
run_case links_in_the_install_folder wine 'C:\Program Files\Kv\uninstall.exe' --silent
rm -f "$c/Program Files/Kv/link" "$c/Program Files/Kv/data/link"

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
