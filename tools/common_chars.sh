#!/usr/bin/env bash
# Writes data/schemas/common_chars.txt: the 6763 Chinese characters of GB 2312 (levels 1 and 2),
# the set of characters in common use that the candidate filter restricts candidates to. The
# characters come from the system's own GB 2312 converter (glibc's iconv), one row of the code
# table per line, so the file can be made again on any machine.
set -euo pipefail
out="${1:-$(dirname "$0")/../data/schemas/common_chars.txt}"
{
  echo "# 常用汉字：GB 2312 一级与二级汉字，共 6763 字；由 tools/common_chars.sh 生成。"
  for row in $(seq 176 247); do
    bytes=""
    for col in $(seq 161 254); do
      # Row 0xD7 ends at 0xF9: its last five cells are empty.
      if (( row == 215 && col > 249 )); then continue; fi
      bytes+=$(printf '\\x%02x\\x%02x' "$row" "$col")
    done
    printf '%b\n' "$bytes" | iconv -f GB2312 -t UTF-8
  done
} > "$out.tmp"
mv "$out.tmp" "$out"
