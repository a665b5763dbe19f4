#!/bin/bash
# The real uninstaller reading its archive from Authenticode-signed copies under Wine: the footer
# 0 to 7 bytes before the certificate table is found, 8 bytes is too far, and damaged headers of
# signed copies give their messages. A copy that loads its manifest meets a held installer lock
# and stops there (exit 1618), so no run changes anything.
#
#   WINEPREFIX=<scratch prefix> tools/stand-in-installer/signed_archives.sh MINGW_BUILD [NATIVE_BUILD]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
mingw=$(realpath "$1")
work=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2> /dev/null || true; rm -rf "$work"' EXIT
native=${2:+$(realpath "$2")}
source "$here/check_lib.sh"
temp="$c/users/$user/Temp"

# A throwaway signing key, made for this run only.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=kv-test -keyout "$work/key.pem" -out "$work/cert.pem" \
  > /dev/null 2>&1

# variant NAME PADDING [APPEND OPTIONS]: a signed copy with PADDING zero bytes between the archive
# and the certificate table. The signer aligns the table to 8 bytes; the manifest's trailing
# comment is sized so that alignment adds exactly PADDING (8: an aligned file with 8 zero bytes
# added).
variant() {
  local name=$1 padding=$2
  shift 2
  # One byte of comment is one byte of archive: a first try gives the length to add.
  local fill=0 size
  for _ in 1 2; do
    { cat "$here/manifest.toml"; printf '#%*s\n' "$fill" ''; } > "$work/manifest.toml"
    append_archive "$work/manifest.toml" "$work/$name.unsigned.exe" "$@"
    size=$(stat -c %s "$work/$name.unsigned.exe")
    [ $(((size + padding % 8) % 8)) = 0 ] && break
    fill=$(((8 - (size + padding % 8) % 8) % 8 + fill))
  done
  if [ -n "${KV_DAMAGE_HEADER_MAGIC:-}" ]; then
    # The footer's header offset leads to the magic's first byte.
    python3 - "$work/$name.unsigned.exe" << 'PY'
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
header = struct.unpack_from('<Q', data, len(data) - 16)[0]
data[header] ^= 0xff
open(path, 'wb').write(data)
PY
  fi
  if [ "$padding" = 8 ]; then head -c 8 /dev/zero >> "$work/$name.unsigned.exe"; fi
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/$name.unsigned.exe" \
    -out "$temp/$name.exe" > /dev/null
  # The padding the signer left: certificate table offset minus the archive's end.
  python3 - "$temp/$name.exe" "$(stat -c %s "$work/$name.unsigned.exe")" "$padding" << 'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', data, 60)[0]
offset, size = struct.unpack_from('<II', data, pe + 136 + 32)
archive_end = int(sys.argv[2]) - (8 if sys.argv[3] == '8' else 0)
assert offset + size == len(data), 'the certificate table is not last'
assert offset - archive_end == int(sys.argv[3]), f'padding {offset - archive_end}, wanted {sys.argv[3]}'
PY
}

# A lock held by a live process: a copy that reads its manifest stops at it.
wine "$mingw/tools/stand-in-installer/kv_hold_file.exe" "Z:$work/held.txt" 600 > "$work/holder.pid" 2> /dev/null \
  < /dev/null &
holder=$!
pid=
for _ in $(seq 80); do
  # The background shell makes the file only when it starts: it may not be there yet.
  [ -s "$work/holder.pid" ] && pid=$(tr -d '\r' < "$work/holder.pid")
  [ -n "$pid" ] && break
  sleep 0.25
done
[ -n "$pid" ] || { echo "no live process for the lock"; exit 1; }

failures=0
passed=0
expect() {  # expect NAME CODE MESSAGE: runs the copy, compares its exit code and first stderr line
  local name=$1 want_code=$2 want=$3 code
  printf '%s' "$pid" > "$temp/kavelune_installer.lock"
  set +e
  wine "C:\\users\\$user\\Temp\\$name.exe" --silent > /dev/null 2> "$work/$name.err"
  code=$?
  set -e
  local got
  got=$(head -n 1 "$work/$name.err" | tr -d '\r')
  if [ "$code" = "$want_code" ] && [ "$got" = "$want" ]; then
    passed=$((passed + 1)); echo "ok $name"
  else
    failures=$((failures + 1)); echo "FAILED $name: exit $code, \"$got\"; wanted exit $want_code, \"$want\""
  fi
}

for padding in 0 1 2 3 4 5 6 7; do
  variant "padding$padding" "$padding"
  expect "padding$padding" 82 ""  # 1618, as a Unix exit status keeps its low byte
done
variant padding8 8
expect padding8 1 "无法载入卸载清单: 无法打开自身归档: Invalid footer magic"
variant version2 5 --version 2
expect version2 1 "无法载入卸载清单: 无法打开自身归档: Unsupported format version: 2 (expected 3)"
KV_DAMAGE_HEADER_MAGIC=1 variant header_magic 6
expect header_magic 1 "无法载入卸载清单: 无法打开自身归档: Invalid header magic"
rm -f "$temp/kavelune_installer.lock" "$temp"/padding*.exe "$temp"/version2.exe "$temp"/header_magic.exe
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
