#!/bin/bash
# The uninstall entry and the receipt written with each form Windows reads as the same place (a
# trailing "\.", "\..\x", a doubled "\\", "/", a trailing dot, a trailing space, a "\\?\" prefix,
# mixed case, a short 8.3 name), under Wine: an install location naming the profile or Documents
# beside a copy of the main program, and a start-menu folder naming Programs, remove nothing; the
# product's own install folder, start-menu folder and data-directory file written so go, and
# nothing else does.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/path_forms.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mingw=$(realpath "$1")
native=${2:+$(realpath "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check_lib.sh"
home="$c/users/$user"
win_home="C:\\users\\$user"
programs="$win_home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
failures=0
passed=0
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kv Input'

# in_form FORM PATH: PATH (a Windows path) as written in FORM.
in_form() {
  local path=$2 name=${2##*\\} parent=${2%\\*}
  case $1 in
    dot_component) printf '%s\\.' "$path" ;;
    up_and_back) printf '%s\\..\\%s' "$path" "$name" ;;
    doubled) printf '%s\\\\%s' "$parent" "$name" ;;
    slashes) printf '%s' "${path//\\//}" ;;
    trailing_dot) printf '%s.' "$path" ;;
    trailing_space) printf '%s ' "$path" ;;
    verbatim) printf '\\\\?\\%s' "$path" ;;
    mixed_case) printf '%s' "$path" | tr 'a-zA-Z' 'A-Za-z' ;;
    short_name) short_name "$path" ;;
  esac
}

# short_name PATH: PATH with its last component that has a short (8.3) name written so, as `dir /x`
# shows it ("C:\users\u\DOCU~OWL"); unchanged when none has.
short_name() {
  local path=$1 head tail="" name short
  while [[ $path == *\\* ]]; do
    head=${path%\\*}
    name=${path##*\\}
    wine cmd /c dir /x "$head" > "$work/dir.txt" 2> /dev/null < /dev/null || true
    short=$(tr -d '\r' < "$work/dir.txt" | awk -v name="$name" 'index($0, "<DIR>") {
      rest = substr($0, index($0, "<DIR>") + 5); sub(/^ +/, "", rest)
      first = rest; sub(/ .*/, "", first); long = rest; sub(/^[^ ]+ +/, "", long)
      if (long == name && first != name) print first }')
    if [ -n "$short" ]; then
      printf '%s\\%s%s' "$head" "$short" "$tail"
      return
    fi
    tail="\\$name$tail"
    path=$head
  done
  printf '%s%s' "$path" "$tail"
}

fresh_install() { "$here/install.sh" "$mingw" ${native:+"$native"} > /dev/null; }

# set_receipt_path ACTION PATH: the receipt's entry of that action names PATH.
set_receipt_path() {
  wine reg query 'HKLM\Software\Kv' /v Receipt > "$work/receipt.txt" 2> /dev/null < /dev/null
  local receipt replacement
  receipt=$(tr -d '\r' < "$work/receipt.txt" | sed -n 's/.*REG_SZ *//p')
  replacement=$(printf '%s' "$2" | sed -e 's/[\\&|]/\\&/g')
  receipt=$(printf '%s' "$receipt" | sed "s|\\($1', path = '\\)[^']*'|\\1$replacement'|")
  grep -qF "$2" <<< "$receipt"
  wine reg add 'HKLM\Software\Kv' /v Receipt /d "$receipt" /f > /dev/null
}

# run_case NAME: snapshot, the silent uninstall, snapshot; counts what went outside the installation.
run_case() {
  local name=$1
  snapshot "$name.before"
  set +e
  wine 'C:\Program Files\Kv\uninstall.exe' --silent > /dev/null 2> "$work/$name.console" < /dev/null
  last_code=$?
  set -e
  wait_self_delete
  snapshot "$name.after"
  local outside
  outside=$(gone_outside "$name.before" "$name.after")
  if [ -n "$outside" ]; then
    echo "FAILED $name (exit $last_code)"; echo "$outside" | head -n 10; failures=$((failures + 1))
  else
    echo "ok $name (exit $last_code)"; passed=$((passed + 1))
  fi
}
expect_failed() { echo "FAILED $1: $2"; failures=$((failures + 1)); }
# expect_nothing_gone NAME: not a file of the installation went either: its folder was judged no
# installation, so the run did nothing.
expect_nothing_gone() {
  local gone
  gone=$(comm -23 "$work/$1.before.files" "$work/$1.after.files")
  [ -z "$gone" ] || expect_failed "$1" "gone: $(head -n 3 <<< "$gone" | tr '\n' ' ')"
}

for form in dot_component up_and_back doubled slashes trailing_dot trailing_space verbatim mixed_case short_name; do
  # The profile and Documents as the install location, each holding a copy of the main program.
  for folder in "" Documents; do
    fresh_install
    target="$win_home${folder:+\\$folder}"
    unix_target="$home${folder:+/$folder}"
    mkdir -p "$unix_target"
    echo mine > "$unix_target/letter.txt"
    cp "$c/Program Files/Kv/kavelune_input.exe" "$unix_target/kavelune_input.exe"
    wine reg add "$entry" /v InstallLocation /d "$(in_form $form "$target")" /f > /dev/null
    name="${form}_install_location_${folder:-profile}"
    run_case "$name"
    # The Windows code's low byte, as Wine passes it on.
    [ "$last_code" = $((1605 & 255)) ] || expect_failed "$name" "exit $last_code, wanted 1605"
    expect_nothing_gone "$name"
    rm -f "$unix_target/kavelune_input.exe" "$unix_target/letter.txt"
  done

  # Programs as the receipt's start-menu folder: the receipt is refused whole.
  fresh_install
  set_receipt_path start_menu_folder_created "$(in_form $form "$programs")"
  name="${form}_start_menu_programs"
  run_case "$name"
  [ -e "$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Other/Other.lnk" ] ||
    expect_failed "$name" "Programs lost another program's folder"

  # The product's own folder, start-menu folder and data-directory file in the form: they go. A
  # receipt's entry with a short name is refused as outside the product (the receipt is compared as
  # text, the install folder by identity too), so only the install location takes that form.
  fresh_install
  wine reg add "$entry" /v InstallLocation /d "$(in_form $form 'C:\Program Files\Kv')" /f > /dev/null
  if [ "$form" != short_name ]; then
    set_receipt_path start_menu_folder_created "$(in_form $form "$programs\\Kv")"
    set_receipt_path data_dir_conf_written "$(in_form $form "$win_home\\AppData\\Local\\Kv\\datadir.conf")"
  fi
  name="${form}_the_products_own"
  run_case "$name"
  for gone in "Program Files/Kv" "users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kv" \
    "users/$user/AppData/Local/Kv/datadir.conf"; do
    [ ! -e "$c/$gone" ] || expect_failed "$name" "left: $gone"
  done
  # A short name is a full form of its own: nothing to say.
  [ "$form" = short_name ] || grep -q '按完整形式' "$home/Temp/Kv-uninstall.log" ||
    expect_failed "$name" "the log does not name the full form"
done

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
