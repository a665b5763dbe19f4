#!/bin/bash
# The stand-in installer: installs the Windows build into a Wine prefix as the real installer
# would (program files, the uninstall entry, a receipt of its registrations, user data, caches),
# plus unrelated files and keys that an uninstall must leave alone.
#
#   WINEPREFIX=... tools/stand-in-installer/install.sh MINGW_BUILD [NATIVE_BUILD]
# MINGW_BUILD holds apps/uninstall/uninstall.exe (and apps/service/kavelune_input.exe when built);
# NATIVE_BUILD holds tools/stand-in-installer/kv_append_archive. Without it the Windows build's
# kv_append_archive.exe writes the archive under Wine.
set -Eeuo pipefail
# Its callers send its output away: a failing step names itself on standard error.
trap 'kv_status=$?; [[ $- == *e* ]] && echo "install.sh:$LINENO: \"$BASH_COMMAND\" failed ($kv_status)" >&2' ERR
here=$(dirname "$(realpath "$0")")
mingw=$(realpath "$1")
native=${2:+$(realpath "$2")}
source "$here/check_lib.sh"
home="$c/users/$user"
install="$c/Program Files/Kv"
roaming="$home/AppData/Roaming"
local_="$home/AppData/Local"
programs="$roaming/Microsoft/Windows/Start Menu/Programs"
desktop="$home/Desktop"
win_home="C:\\users\\$user"
# A fresh prefix links Desktop to the Unix home: the installation would then reach outside it.
if [ -L "$desktop" ]; then
  echo "install.sh: $desktop links outside the prefix; use tools/stand-in-installer/scratch_prefix.sh" >&2
  exit 1
fi

mkdir -p "$install/data" "$programs/Kv" "$desktop" "$local_/Kv/cache/img" "$roaming/Kv/dicts" "$c/windows/Fonts"
append_archive "$here/manifest.toml" "$install/uninstall.exe"
if [ -f "$mingw/apps/service/kavelune_input.exe" ]; then
  cp "$mingw/apps/service/kavelune_input.exe" "$install/"
  [ -d "$mingw/data" ] && cp -r "$mingw/data/." "$install/data/"
else
  cp "$mingw/apps/uninstall/uninstall.exe" "$install/kavelune_input.exe"
fi
echo table > "$install/data/table.bin"
echo old > "$install/settings.bak"
echo shortcut > "$programs/Kv/Kv.lnk"
echo shortcut > "$desktop/Kv.lnk"
echo font > "$c/windows/Fonts/kvsans.ttf"
printf '%s\\AppData\\Roaming\\Kv\n' "$win_home" > "$local_/Kv/datadir.conf"
echo "[user]" > "$roaming/Kv/user.toml"
echo dict > "$roaming/Kv/dicts/mine.txt"
echo png > "$local_/Kv/cache/img/1.png"
echo state > "$local_/Kv/state.db"
# What must survive.
mkdir -p "$programs/Other" "$roaming/Other" "$local_/Other"
echo keep > "$programs/Other/Other.lnk"
echo keep > "$desktop/notes.txt"
echo keep > "$roaming/Other/a.txt"
echo keep > "$local_/Other/b.txt"

# One import for every key and value: a wine start per value made a run of the checks slow.
regfile="$home/Temp/kv-stand-in.reg"
regvalue() {  # regvalue NAME TEXT: one string value line ("@" names the default value)
  local text=${2//\\/\\\\}
  text=${text//\"/\\\"}
  if [ "$1" = @ ]; then printf '@="%s"\n' "$text"; else printf '"%s"="%s"\n' "$1" "$text"; fi
}
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'
receipt="entries = ["
# An own COM server, registered by regsvr32 as the installer does (the Windows build makes it).
com="$mingw/tools/stand-in-installer/kv_test_com.dll"
if [ -f "$com" ]; then
  cp "$com" "$install/"
  wine regsvr32 /s 'C:\Program Files\Kv\kv_test_com.dll' > /dev/null 2>&1 < /dev/null
  receipt+="{action = 'com_registered', dll = 'C:\\Program Files\\Kv\\kv_test_com.dll', wow64 = false}, "
fi
receipt+="{action = 'font_installed', file = 'kvsans.ttf', display_name = 'Kv Sans (TrueType)'}, "
receipt+="{action = 'auto_start_set', value_name = 'Kv'}, "
receipt+="{action = 'url_protocol_registered', protocol = 'kavelune'}, "
receipt+="{action = 'start_menu_folder_created', path = '$win_home\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kv'}, "
receipt+="{action = 'shortcut_created', path = '$win_home\\Desktop\\Kv.lnk'}, "
receipt+="{action = 'uninstall_info_written', key = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kv Input'}, "
receipt+="{action = 'data_dir_conf_written', path = '$win_home\\AppData\\Local\\Kv\\datadir.conf'}"
if [ "${KV_WITH_INPUT_METHOD:-0}" = 1 ]; then
  receipt+=", {action = 'input_method_registered', profile = '0804:{00000000-0000-0000-0000-000000000001}{00000000-0000-0000-0000-000000000002}'}"
fi
receipt+="]"
{
  printf 'Windows Registry Editor Version 5.00\n\n'
  printf '[%s\\Kv Input]\n' "$uninstall_key"
  regvalue InstallLocation 'C:\Program Files\Kv'
  regvalue DisplayName 'Kv Input'
  printf '[%s\\Other App]\n' "$uninstall_key"
  regvalue DisplayName 'Other App'
  printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n'
  regvalue 'Kv Sans (TrueType)' kvsans.ttf
  printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n'
  regvalue Kv '"C:\Program Files\Kv\kavelune_input.exe"'
  regvalue Other other.exe
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\kavelune\\shell\\open\\command]\n'
  regvalue @ '"C:\Program Files\Kv\kavelune_input.exe" "%1"'
  printf '[HKEY_CURRENT_USER\\Software\\Classes\\otherproto]\n'
  regvalue @ 'URL:other'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Other]\n'
  regvalue keep 1
  printf '[HKEY_LOCAL_MACHINE\\Software\\Kv]\n'
  regvalue Receipt "$receipt"
} | { printf '\xff\xfe'; sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE; } > "$regfile"
wine regedit /S "C:\\users\\$user\\Temp\\kv-stand-in.reg" > /dev/null 2>&1 < /dev/null
rm -f "$regfile"
echo "installed into $install"
