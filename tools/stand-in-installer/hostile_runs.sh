#!/bin/bash
# Hostile installations under Wine: a data-directory file naming C:\users, a receipt entry with an
# empty key, a self-delete request for a user's folder that holds a matching token, a stray
# uninstaller in a protected and in a plain user folder (once beside a copy of the main program),
# links in the install folder, and a manifest entry the cache step refuses. In each, nothing
# outside the installation may go; a run that finds no installation removes nothing at all and
# ends with 1605, and a run whose warnings are not the install folder's still removes that folder.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/hostile_runs.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mingw=$(realpath "$1")
native=${2:+$(realpath "$2")}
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
  last_code=$code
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
# expect_failed NAME WHAT: counts a failed expectation of the case just run.
expect_failed() { echo "FAILED $1: $2"; failures=$((failures + 1)); }
# expect_exit NAME CODE: the case's exit status, the Windows code's low byte as Wine passes it on.
expect_exit() {
  [ "$last_code" = $(($2 & 255)) ] || expect_failed "$1" "exit $last_code, wanted $2 ($(($2 & 255)))"
}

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

# stray_in_stuff INSTALL_ARGS...: a fresh installation whose uninstall entry is gone, and a copy of
# its uninstaller in an ordinary folder of the user's, which no folder check protects, beside two
# files of the user's.
stray_in_stuff() {
  fresh_install "$@"
  wine reg delete 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kv Input' /f > /dev/null
  rm -rf "$home/Stuff"
  mkdir -p "$home/Stuff"
  echo mine > "$home/Stuff/notes.txt"
  echo mine > "$home/Stuff/photo.jpg"
  cp "$c/Program Files/Kv/uninstall.exe" "$home/Stuff/uninstall.exe"
}
stray_in_stuff "$@"
run_case stray_uninstaller_in_a_plain_folder wine "C:\\users\\$user\\Stuff\\uninstall.exe" --silent

# The same beside a copy of the main program: no installation either, so nothing anywhere goes,
# and the run says so.
stray_in_stuff "$@"
cp "$c/Program Files/Kv/kavelune_input.exe" "$home/Stuff/kavelune_input.exe"
run_case stray_uninstaller_beside_the_main_program wine "C:\\users\\$user\\Stuff\\uninstall.exe" --silent
expect_exit stray_uninstaller_beside_the_main_program 1605
gone=$(comm -23 "$work/stray_uninstaller_beside_the_main_program.before.files" \
  "$work/stray_uninstaller_beside_the_main_program.after.files")
[ -z "$gone" ] || expect_failed stray_uninstaller_beside_the_main_program "gone: $(head -n 5 <<< "$gone" | tr '\n' ' ')"
grep -q '未找到可卸载的安装' "$work/stray_uninstaller_beside_the_main_program.console" ||
  expect_failed stray_uninstaller_beside_the_main_program "no word on the output: $(head -c 300 \
    "$work/stray_uninstaller_beside_the_main_program.console")"
rm -rf "$home/Stuff"

# A manifest entry the cache step refuses (the only warning): the install folder goes all the
# same, through the cleanup copy, and the run ends with 1603.
fresh_install "$@"
sed 's/^cache_dirs = .*/cache_dirs = ["cache", "..\\\\other"]/' "$here/manifest.toml" > "$work/warning.toml"
grep -q 'other' "$work/warning.toml"
append_archive "$work/warning.toml" "$c/Program Files/Kv/uninstall.exe"
run_case warning_elsewhere_still_removes_the_folder wine 'C:\Program Files\Kv\uninstall.exe' --silent
expect_exit warning_elsewhere_still_removes_the_folder 1603
[ -e "$c/Program Files/Kv" ] && expect_failed warning_elsewhere_still_removes_the_folder \
  "left: $(cd "$c/Program Files" && find Kv | head -n 5 | tr '\n' ' ')"
grep -q '跳过不安全的 \[localdata\] 条目' "$work/warning_elsewhere_still_removes_the_folder.console" ||
  expect_failed warning_elsewhere_still_removes_the_folder "the warning is not on the output"
tail -n 1 "$home/Temp/Kv-uninstall.log" | grep -q '=== 卸载完成，但有项目未能清除 ===' ||
  expect_failed warning_elsewhere_still_removes_the_folder "the log does not close with the residue"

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
