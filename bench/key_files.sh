#!/usr/bin/env bash
# The source files a few keys cross in the service core, traced at run time: the coordinator
# bench types the keys once after its warm-up inside trace_keys(), callgrind records only that
# call, and every project file with at least one executed instruction is listed and counted.
# Counted above the data layers: base, platform, the pinyin internals (engine/pinyin/), lexicon
# and store are left out, as are the C++ library and third-party headers.
#
#   bench/key_files.sh [SCHEME] [KEYS] [--service-features]
#                           (default pinyin_simp "ni "; the native build must exist; --service-features
#                           installs the mode and menu features as the service does; KV_BENCH names
#                           another coordinator_bench, say a copy built before a change)
set -euo pipefail
cd "$(dirname "$0")/.."
scheme=${1:-pinyin_simp}
keys=${2:-"ni "}
extra=("${@:3}")
bench=${KV_BENCH:-build/native/bench/coordinator_bench}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --toggle-collect='*trace_keys*' --callgrind-out-file="$out" \
  "$bench" "${extra[@]}" --trace "$scheme" "$keys" >/dev/null 2>&1
root=$(pwd)
callgrind_annotate --tree=none --threshold=100 "$out" 2>/dev/null |
  sed -E ':a; s#/[^/]+/\.\./#/#; ta' |
  awk -v root="$root/" '
    match($0, /(\/[^ :]+):[^ ]/) {
      file = substr($0, RSTART, RLENGTH - 2)
      if (index(file, root) != 1) next
      rel = substr(file, length(root) + 1)
      if (rel ~ /^kavelune\/(base|platform|lexicon|store)\// || rel ~ /^kavelune\/engine\/pinyin\//) next
      if (rel ~ /^bench\//) next
      if (!(rel in seen)) { seen[rel] = 1; n++; print rel }
    }
    END { printf "%d files above the data layers for %s\n", n, "keys" }' | sort
