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
trap 'rm -f "$out" "$out.files"' EXIT
valgrind --tool=callgrind --toggle-collect='*trace_keys*' --callgrind-out-file="$out" \
  "$bench" "${extra[@]}" --trace "$scheme" "$keys" >/dev/null 2>&1
# Debug paths name a file as it was compiled: relative to the build folder, or absolute in another
# worktree when ccache served the object from there (the same source text, so the same file).
# Each is cut back to its path below the repository root, from the first of the tree's top
# folders that leaves a file of this tree.
callgrind_annotate --tree=none --threshold=100 "$out" 2>/dev/null |
  sed -nE 's#^ *[0-9,]+ +\( *[0-9.]+%\) +([^ :]+):.*#\1#p' | sort -u |
  while read -r path; do
    rest=$path
    while [[ $rest == */* ]]; do
      case $rest in
        kavelune/* | apps/* | tolvui/* | tools/*)
          rel=$(realpath -m --relative-to=. "$rest")
          if [[ -f $rel ]]; then printf '%s\n' "$rel"; break; fi ;;
      esac
      rest=${rest#*/}
    done
  done | sort -u |
  grep -vE '^kavelune/(base|platform|lexicon|store|engine/pinyin)/' | tee "$out.files"
echo "$(wc -l <"$out.files") files above the data layers for $scheme \"$keys\" ${extra[*]}"
