# Shared by the stand-in installer and the checks under Wine: writing the archive, snapshots of the
# prefix's files and registry, and what went. Sourced with WINEPREFIX set, $mingw (and $native,
# possibly empty) naming the builds, and $work a scratch folder for the snapshots.
: "${WINEPREFIX:?set WINEPREFIX to a scratch prefix}"
export WINEDEBUG=-all
# A prefix made before anything reads it, and one server kept up for the many short wine starts.
[ -d "$WINEPREFIX/drive_c" ] || wine cmd /c exit > /dev/null 2>&1 < /dev/null
wineserver -p > /dev/null 2>&1 < /dev/null || true
c="$WINEPREFIX/drive_c"
user=$(ls "$c/users" | grep -v -x Public | head -n 1)

# append_archive MANIFEST OUT [OPTIONS]: uninstall.exe with the archive of MANIFEST appended, by the
# native tool when there is a native build, else by the Windows build's under Wine.
append_archive() {
  local manifest=$1 out=$2
  shift 2
  if [ -n "${native:-}" ]; then
    "$native/tools/stand-in-installer/kv_append_archive" "$mingw/apps/uninstall/uninstall.exe" "$manifest" "$out" "$@"
  else
    wine "$mingw/tools/stand-in-installer/kv_append_archive.exe" "Z:$mingw/apps/uninstall/uninstall.exe" "Z:$manifest" \
      "Z:$out" "$@"
  fi
}

# export_key KEY FILE: the key exported by Wine's reg, tried again while the file lacks the key's
# own line: once on a loaded machine the export of HKLM came out empty, and every line of it
# counted as gone. The file is what the snapshot reads, so it is what is checked; grep reads it
# to the end, since a grep that stops at the line would fail the pipe under pipefail.
export_key() {
  local header
  header="[$(sed -e 's/^HKLM/HKEY_LOCAL_MACHINE/' -e 's/^HKCU/HKEY_CURRENT_USER/' <<< "$1")]"
  for _ in 1 2 3 4 5; do
    rm -f "$2"
    wine reg export "$1" "$2" /y > /dev/null 2>&1
    if iconv -f UTF-16LE -t UTF-8 "$2" 2> /dev/null | tr -d '\r' | grep -xF "$header" > /dev/null; then
      return 0
    fi
    sleep 1
  done
  echo "snapshot: $1 could not be exported" >&2
  return 1
}

# snapshot NAME: $work/NAME.files (paths under drive_c) and $work/NAME.reg (sorted lines).
# Wine's theme code keeps the classic colours under ThemeManager while its desktop process has a
# theme applied and takes them out again when it has not, and sets the theme's colours for the
# session in the volatile "Temporary System Parameters" key, gone when the server restarts; the
# desktop and the server come and go with the programs that need them, so those keys are Wine's
# own coming and going and are left out.
snapshot() {
  set +e
  (cd "$c" && find users "Program Files" windows/Fonts -path '*/Temp' -prune -o -print 2> /dev/null | sort) > "$work/$1.files"
  export_key 'HKLM\Software' "$work/$1.hklm"
  export_key 'HKCU\Software' "$work/$1.hkcu"
  cat "$work/$1.hklm" "$work/$1.hkcu" 2> /dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r' |
    awk '/^\[/ { skip = index($0, "\\ThemeManager\\Control Panel\\Colors]") > 0 ||
                  index($0, "\\Software\\Wine\\Temporary System Parameters") > 0 } !skip' |
    grep -v '^$' | sort > "$work/$1.reg"
  set -e
}

# Waits (at most 60 s) until the self-delete copy has removed the install folder and itself. The
# uninstaller makes the copy's folder before it ends: none there, none started.
wait_self_delete() {
  for _ in $(seq 120); do
    ls -d "$c"/users/*/Temp/kv_uninst_* > /dev/null 2>&1 || break
    sleep 0.5
  done
  sleep 0.5  # the copy's cmd may still be ending
}

# What the stand-in installer put in: an uninstall may take these and nothing else.
installed_files='^(Program Files/Kv(/|$)|windows/Fonts/kvsans\.ttf$|users/[^/]+/Desktop/Kv\.lnk$|users/[^/]+/AppData/(Local|Roaming)/Kv(/|$)|users/[^/]+/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kv(/|$))'
installed_reg='CLSID\\\{6B1D3F7E|kv_test_com\.dll|Uninstall\\Kv Input|Classes\\kavelune|Software\\Kv\]|^"Kv Sans \(TrueType\)"=|^"Kv"=|^"Receipt"=|^"InstallLocation"=|^"DisplayName"="Kv Input"|kavelune_input\.exe\\" \\"%1'

# gone_outside BEFORE AFTER: prints every file and registry line that went but was not installed.
gone_outside() {
  comm -23 "$work/$1.files" "$work/$2.files" | grep -v -E "$installed_files" | sed 's/^/GONE OUTSIDE: /' || true
  comm -23 "$work/$1.reg" "$work/$2.reg" | grep -v -E "$installed_reg" | sed 's/^/GONE OUTSIDE: /' || true
}
