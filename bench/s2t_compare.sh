#!/usr/bin/env bash
# Simplified-to-traditional side by side: ours (shipped STPhrases + STCharacters tables) and
# `opencc -c s2t` on the same ~100 KB of real simplified Chinese (the zh_CN message catalogues
# installed on this machine), in one run; prints both speeds, the ratio and where the outputs differ.
#
#   bench/s2t_compare.sh [native build folder, default build/native; only read]
set -euo pipefail
build=${1:-build/native}
here=$(cd "$(dirname "$0")" && pwd)
preset=native
[[ $(basename "$build") == native-asan ]] && preset=native-asan
source "$here/bench_programs.sh"
bench_programs "$here/.." "$build" "$preset" s2t_bench
data=$build/data
if [[ ! -d $data ]]; then  # the data comes from a build of the bench's own too
  cmake -S "$here/.." --preset "$preset" -B "$build-bench" >/dev/null
  cmake --build "$build-bench" --target shipped_data >/dev/null
  data=$build-bench/data
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for mo in /usr/share/locale/zh_CN/LC_MESSAGES/*.mo; do
  msgunfmt "$mo" 2>/dev/null | sed -n 's/^msgstr "\(.*\)"$/\1/p' | grep -P '[\x{4e00}-\x{9fff}]' || true
done | head -c 102400 | iconv -f UTF-8 -t UTF-8 -c > "$work/in.txt"
size=$(stat -c %s "$work/in.txt")
runs=20

"$programs/bench/s2t_bench" --convert "$data" "$work/in.txt" "$work/ours.txt"
opencc -c s2t -i "$work/in.txt" -o "$work/opencc.txt"

ours=$(KV_S2T_DATA="$data" KV_S2T_TEXT="$work/in.txt" "$programs/bench/s2t_bench" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_S2tConvert/ {printf "%.0f", $6}')
start=$(date +%s.%N)
for _ in $(seq $runs); do opencc -c s2t -i "$work/in.txt" -o /dev/null; done
end=$(date +%s.%N)
theirs=$(echo "$size * $runs / ($end - $start)" | bc -l)

printf 'text: %d bytes\nours:   %.1f MB/s (in-process)\nopencc: %.1f MB/s (per run, start-up and table load included)\nratio:  %.1f\n' \
  "$size" "$(echo "$ours / 1000000" | bc -l)" "$(echo "$theirs / 1000000" | bc -l)" "$(echo "$ours / $theirs" | bc -l)"
if cmp -s "$work/ours.txt" "$work/opencc.txt"; then
  echo "outputs agree"
else
  echo "differences (ours | opencc), by line:"
  diff <(grep -o . "$work/ours.txt") <(grep -o . "$work/opencc.txt") | grep '^[<>]' | sort | uniq -c | sort -rn | head -20
fi
